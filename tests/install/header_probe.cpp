// Compiles when PROBE_HEADER is reachable from a target that links the library it belongs to.
#include PROBE_HEADER
