#include <lumo/connection/custom_connection.h>

#include <lumo/connection/ring_buffer.h>

namespace lumo {

struct CustomConnection::pImpl {
  long baudrate_ = 0;
  RingBuffer received_;
};

CustomConnection::CustomConnection() : pimpl_(std::make_unique<pImpl>()) {}

CustomConnection::~CustomConnection() = default;

const char* CustomConnection::what() const { return "Not implemented."; }

bool CustomConnection::connect(const char* /*device*/, long /*baudrate*/) { return true; }

void CustomConnection::disconnect() {}

bool CustomConnection::setBaudrate(long baudrate) {
  pimpl_->baudrate_ = baudrate;
  return true;
}

long CustomConnection::baudrate() const { return pimpl_->baudrate_; }

// Nothing consults this: the player reads and writes the connection although it reports
// not connected.
bool CustomConnection::isConnected() const { return false; }

// Every send counts as complete, so the driver's requests go through unchanged.
int CustomConnection::send(const char* /*data*/, int count) { return count; }

// Never waits: an empty ring answers 0 at once, which the protocol reads as a timeout.
int CustomConnection::receive(char* buffer, int count, int /*timeout*/) {
  return pimpl_->received_.get(buffer, count);
}

int CustomConnection::receiveLine(char* buffer, int limit, bool* ended) {
  return pimpl_->received_.takeLine(buffer, limit, ended);
}

int CustomConnection::size() { return pimpl_->received_.size(); }

void CustomConnection::flush() {}

void CustomConnection::clear() { pimpl_->received_.clear(); }

void CustomConnection::ungetc(char ch) { pimpl_->received_.ungetc(ch); }

void CustomConnection::addReceiveData(const std::string& data) {
  pimpl_->received_.put(data.data(), static_cast<int>(data.size()));
}

void CustomConnection::addReceiveData(const char* data, int count) {
  pimpl_->received_.put(data, count);
}

int CustomConnection::capacity() const { return pimpl_->received_.capacity(); }

}  // namespace lumo
