// The vector paths of placeKept for x86-64. SSE2 is part of every x86-64 machine; AVX2 is
// not, so its path is compiled for it alone and taken where the processor has it.
//
// Bit for bit the points of placeEach: the same products in double, truncated toward zero as
// the scalar cast does below 2^31 in size, and the same kept readings in the same order. No
// product is summed in double, and neither path is built with fused multiply-adds: none can
// be contracted.

#include <immintrin.h>

#include "place_kept_p.h"

namespace lumo {
namespace {

static_assert(sizeof(long) == 8, "the vector paths read readings as 64-bit integers");

const __m128i* asVectors(const long* readings) {
  return reinterpret_cast<const __m128i*>(readings);
}

// Four readings at a time. SSE2 has no 64-bit compare and no 64-bit conversion to double,
// so each reading is split into its low and high 32 bits: a kept reading lies within int32
// (both limits do), and one of int32 is its low half with the high half its sign.
Point* placeBySse2(const KeptReadings& scan, Point* out) {
  const __m128i min = _mm_set1_epi32(static_cast<int32_t>(scan.min_distance));
  const __m128i max = _mm_set1_epi32(static_cast<int32_t>(scan.max_distance));
  const __m128i x = _mm_set1_epi32(scan.x);
  const __m128i y = _mm_set1_epi32(scan.y);
  std::size_t i = 0;
  for (; i + 4 <= scan.count; i += 4) {
    const __m128 first = _mm_castsi128_ps(_mm_loadu_si128(asVectors(scan.readings + i)));
    const __m128 second = _mm_castsi128_ps(_mm_loadu_si128(asVectors(scan.readings + i + 2)));
    const __m128i low = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i high = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i fits = _mm_cmpeq_epi32(high, _mm_srai_epi32(low, 31));
    const __m128i kept =
        _mm_and_si128(fits, _mm_and_si128(_mm_cmpgt_epi32(low, min), _mm_cmpgt_epi32(max, low)));
    const __m128i distance = _mm_and_si128(low, kept);
    const __m128d near = _mm_cvtepi32_pd(distance);
    const __m128d far = _mm_cvtepi32_pd(_mm_shuffle_epi32(distance, _MM_SHUFFLE(3, 2, 3, 2)));
    const auto coordinates = [&](const double* directions) {
      const __m128i near_ones = _mm_cvttpd_epi32(_mm_mul_pd(_mm_loadu_pd(directions + i), near));
      const __m128i far_ones = _mm_cvttpd_epi32(_mm_mul_pd(_mm_loadu_pd(directions + i + 2), far));
      return _mm_unpacklo_epi64(near_ones, far_ones);
    };
    const __m128i xs = _mm_add_epi32(coordinates(scan.cosines), x);
    const __m128i ys = _mm_add_epi32(coordinates(scan.sines), y);
    const __m128i first_points = _mm_unpacklo_epi32(xs, ys);
    const __m128i second_points = _mm_unpackhi_epi32(xs, ys);
    // Each point written, and the next one over it unless it is kept.
    const int bits = _mm_movemask_ps(_mm_castsi128_ps(kept));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), first_points);
    out += bits & 1;
    _mm_storeh_pd(reinterpret_cast<double*>(out), _mm_castsi128_pd(first_points));
    out += (bits >> 1) & 1;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), second_points);
    out += (bits >> 2) & 1;
    _mm_storeh_pd(reinterpret_cast<double*>(out), _mm_castsi128_pd(second_points));
    out += (bits >> 3) & 1;
  }
  return placeEach(scan, i, out);
}

// For each pattern of four kept readings, the lanes that move their points (two int32
// each) to the front, in order.
struct Compaction {
  alignas(32) int32_t lanes[16][8] = {};
};

constexpr Compaction makeCompaction() {
  Compaction compaction;
  for (int pattern = 0; pattern < 16; ++pattern) {
    int count = 0;
    for (int point = 0; point < 4; ++point) {
      if ((pattern >> point & 1) == 0) continue;
      compaction.lanes[pattern][2 * count] = 2 * point;
      compaction.lanes[pattern][2 * count + 1] = 2 * point + 1;
      ++count;
    }
  }
  return compaction;
}

constexpr Compaction kCompaction = makeCompaction();

// 1.5 * 2^52: the doubles around it are the integers one apart, and the low bits of their
// mantissa hold how far they lie from it (two's complement, below 2^51 in size). So a double
// that is an integer, added to it, leaves that integer in its low bits; and an integer added
// to its bits gives the double kInteger plus that integer.
constexpr double kInteger = 6755399441055744.0;
constexpr unsigned long long kSignBit = 0x8000000000000000ULL;

// The numbers of a scan as four lanes each.
struct Avx2Scan {
  __m256i offset;  // added to a reading, then kept when below bound as signed numbers
  __m256i bound;
  __m256d integer;  // kInteger
  __m256d x;        // kInteger plus the position's coordinate
  __m256d y;
};

// A reading is kept when range - (min + 1) is below max - (min + 1) as unsigned numbers: one
// signed compare once both are moved by 2^63.
__attribute__((target("avx2"))) inline __m256i movedBySignBit(unsigned long long value) {
  return _mm256_set1_epi64x(static_cast<long long>(value + kSignBit));
}

__attribute__((target("avx2"))) inline Avx2Scan avx2ScanOf(const KeptReadings& scan) {
  const long lowest = scan.min_distance + 1;
  const long span = scan.max_distance - lowest;  // no reading is kept when below 1
  return {movedBySignBit(-static_cast<unsigned long long>(lowest)),
          movedBySignBit(span > 0 ? static_cast<unsigned long long>(span) : 0),
          _mm256_set1_pd(kInteger), _mm256_set1_pd(kInteger + scan.x),
          _mm256_set1_pd(kInteger + scan.y)};
}

// The four coordinates of distance in directions, each in the low bits of a double: the
// product truncated, moved by base (kInteger plus the position's coordinate).
__attribute__((target("avx2"))) inline __m256i coordinatesOf(const double* directions,
                                                             __m256d distance, __m256d base) {
  const __m256d product = _mm256_mul_pd(_mm256_loadu_pd(directions), distance);
  return _mm256_castpd_si256(
      _mm256_add_pd(_mm256_round_pd(product, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), base));
}

// The points of readings i to i + 3, and in pattern which of them are kept and among the
// lanes asked for (all ones in each). A kept reading (below 2^31 in size) becomes a double
// by the bits of kInteger; a point is the x of one double and the y of the other.
__attribute__((target("avx2"))) inline __m256i fourPoints(const KeptReadings& scan,
                                                          const Avx2Scan& numbers, std::size_t i,
                                                          __m256i among, int& pattern) {
  const __m256i range = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scan.readings + i));
  const __m256i kept = _mm256_and_si256(
      among, _mm256_cmpgt_epi64(numbers.bound, _mm256_add_epi64(range, numbers.offset)));
  const __m256d distance =
      _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(_mm256_and_si256(range, kept),
                                                         _mm256_castpd_si256(numbers.integer))),
                    numbers.integer);
  const __m256i xs = coordinatesOf(scan.cosines + i, distance, numbers.x);
  const __m256i ys = coordinatesOf(scan.sines + i, distance, numbers.y);
  pattern = _mm256_movemask_pd(_mm256_castsi256_pd(kept));
  return _mm256_blend_epi32(xs, _mm256_slli_epi64(ys, 32), 0xAA);
}

// The kept points of a pattern moved to the front, in order.
__attribute__((target("avx2"))) inline __m256i compacted(__m256i points, int pattern) {
  return _mm256_permutevar8x32_epi32(
      points, _mm256_load_si256(reinterpret_cast<const __m256i*>(kCompaction.lanes[pattern])));
}

// Four readings at a time, four points written at once: those written at out lie within the
// readings placed so far, so within the room. The last readings of a scan whose count is no
// multiple of four come in the block of its last four, the ones placed already left out, and
// only its kept points are written. Each step of this one function is AVX code: no SSE code
// runs while the upper halves of the registers are in use.
__attribute__((target("avx2,popcnt"))) Point* placeByAvx2(const KeptReadings& readings,
                                                          Point* out) {
  if (readings.count < 4) {
    _mm256_zeroupper();
    return placeEach(readings, 0, out);
  }
  // A copy no point can be written over: its numbers stay in registers.
  const KeptReadings scan = readings;
  const Avx2Scan numbers = avx2ScanOf(scan);
  const __m256i all = _mm256_set1_epi64x(-1);
  std::size_t i = 0;
  for (; i + 4 <= scan.count; i += 4) {
    int pattern;
    const __m256i points = fourPoints(scan, numbers, i, all, pattern);
    __m256i* const at = reinterpret_cast<__m256i*>(out);
    // Mostly all four are kept, in runs: the branch is predicted and saves the permutation.
    if (pattern == 15) {
      _mm256_storeu_si256(at, points);
      out += 4;
      continue;
    }
    _mm256_storeu_si256(at, compacted(points, pattern));
    out += __builtin_popcount(static_cast<unsigned>(pattern));
  }
  if (i == scan.count) return out;
  const std::size_t last = scan.count - 4;
  const __m256i unplaced = _mm256_cmpgt_epi64(
      _mm256_setr_epi64x(0, 1, 2, 3), _mm256_set1_epi64x(static_cast<long long>(i - last) - 1));
  int pattern;
  const __m256i found = fourPoints(scan, numbers, last, unplaced, pattern);
  const __m256i points = compacted(found, pattern);
  const int kept = __builtin_popcount(static_cast<unsigned>(pattern));
  const __m256i lanes =
      _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * kept), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  _mm256_maskstore_epi32(reinterpret_cast<int*>(out), lanes, points);
  return out + kept;
}

}  // namespace

bool placesBy(PlaceBy way) {
  if (way != PlaceBy::Avx2) return true;
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0;
}

Point* placeKept(const KeptReadings& scan, Point* out, PlaceBy way) {
  switch (way) {
    case PlaceBy::Avx2:
      return placeByAvx2(scan, out);
    case PlaceBy::Sse2:
      return placeBySse2(scan, out);
    case PlaceBy::Scalar:
      break;
  }
  return placeEach(scan, 0, out);
}

}  // namespace lumo
