#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <lumo/connection/serial_ctrl.h>
#include <lumo/protocol/rimo_handler.h>
#include <lumo/protocol/sensor_parameter.h>
#include <lumo/sensor/dax_ctrl.h>
#include <lumo/sensor/scan_geometry.h>
#include <lumo/system/mutex.h>
#include <lumo/system/thread.h>

namespace lumo {

// The text of the controller's last failure as what() hands it out. what() may be asked on
// one thread while an operation fails on another: each failure writes a slot of its own,
// so a text handed out stays as it was until three more failures have come. Both sides
// hold the controller's call lock.
class ErrorText {
 public:
  void set(const std::string& text) {
    current_ = (current_ + 1) % kSlots;
    slots_[current_] = text;
  }
  const char* get() const { return slots_[current_].c_str(); }

 private:
  static constexpr std::size_t kSlots = 4;
  std::array<std::string, kSlots> slots_ = {"no error."};
  std::size_t current_ = 0;
};

// Holds the controller's call lock for a scope. A LockGuard keeps its state on the heap,
// which every capture, once per scan, would pay for.
class CallGuard {
 public:
  explicit CallGuard(Mutex& lock) : lock_(lock) { lock_.lock(); }
  ~CallGuard() { lock_.unlock(); }
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;

 private:
  Mutex& lock_;
};

// The parameters in force. The numbers are atomic: the queries that the conversion of a
// scan asks once per reading (index2rad, minDistance, ...) read them without a lock, also
// while another thread connects. The model is written and read under the call lock.
class ParameterInForce {
 public:
  explicit ParameterInForce(const SensorParameter& parameter) { store(parameter); }

  void store(const SensorParameter& parameter);
  SensorParameter load() const;
  // Without a lock, for the queries: some of the numbers, and the geometry of the steps'
  // directions made of them (its distance limits left 0), which the conversion of a scan
  // asks for once per reading and so loads no number it does not use. A query while another
  // thread stores may see some numbers old and some new.
  ScanGeometry directions() const {
    return ScanGeometry(0, 0, area_resolution_.load(kAny), area_front_.load(kAny),
                        area_max_.load(kAny));
  }
  // The whole geometry, limits too, for a conversion of a whole scan.
  ScanGeometry geometry() const {
    return ScanGeometry(distance_min_.load(kAny), distance_max_.load(kAny),
                        area_resolution_.load(kAny), area_front_.load(kAny), area_max_.load(kAny));
  }
  long distanceMin() const { return distance_min_.load(kAny); }
  long distanceMax() const { return distance_max_.load(kAny); }
  int areaMax() const { return area_max_.load(kAny); }
  int scanRpm() const { return scan_rpm_.load(kAny); }

 private:
  static constexpr auto kAny = std::memory_order_relaxed;
  std::string model_;
  std::atomic<int> distance_min_{0};
  std::atomic<int> distance_max_{0};
  std::atomic<int> area_resolution_{0};
  std::atomic<int> area_min_{0};
  std::atomic<int> area_max_{0};
  std::atomic<int> area_front_{0};
  std::atomic<int> scan_rpm_{0};
};

// The controller's state, shared by the controller (on its callers' threads, one at a time
// under call_lock_), the capture modes and the capture thread.
struct DaxCtrl::pImpl {
  // How one mode requests scans and hands them to the caller.
  class Capture {
   public:
    explicit Capture(pImpl* owner) : owner_(owner) {}
    virtual ~Capture() = default;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    virtual std::string createCaptureCommand() const = 0;
    // The number of distances now in data, 0 when no scan is available, negative on failure.
    virtual int capture(std::vector<long>& data, long* timestamp) = 0;
    virtual void setBufferSize(int size) = 0;
    virtual int bufferSize() const = 0;
    virtual int remainingTimes() = 0;

   protected:
    pImpl* owner_;
  };

  // "GD": one request and its response per capture call, on the caller's thread.
  class RawManualCapture : public Capture {
   public:
    using Capture::Capture;
    std::string createCaptureCommand() const override;
    int capture(std::vector<long>& data, long* timestamp) override;
    void setBufferSize(int size) override;
    int bufferSize() const override;
    int remainingTimes() override;
  };

  // The modes that keep a continuous buffer: their own buffer size, and the remaining
  // scans the sensor last reported.
  class BufferedCapture : public Capture {
   public:
    using Capture::Capture;
    void setBufferSize(int size) override;
    int bufferSize() const override;
    int remainingTimes() override;

   private:
    // Written by a caller under call_lock_, read by the capture thread when it stores a scan.
    std::atomic<int> buffer_size_{1};
  };

  // "MD": the capture thread receives the stream; capture calls take buffered scans.
  class RawAutoCapture : public BufferedCapture {
   public:
    using BufferedCapture::BufferedCapture;
    std::string createCaptureCommand() const override;
    int capture(std::vector<long>& data, long* timestamp) override;
  };

  // "ME": selectable, but it captures nothing.
  class RawIntensityCapture : public BufferedCapture {
   public:
    using BufferedCapture::BufferedCapture;
    std::string createCaptureCommand() const override;
    int capture(std::vector<long>& data, long* timestamp) override;
  };

  struct ScanRecord {
    std::vector<long> distances;  // [mm], indexed by scan step
    long timestamp = -1;          // the sensor's, [ms]; -1 when none came
  };

  pImpl();
  ~pImpl();

  // Runs on the capture thread; args is the controller's pImpl. -1 when the request could
  // not be sent, else 0.
  static int captureThread(void* args);

  // The stop of every path that switches or ends capture: laser off, then the wait.
  void stopCapture();
  // Ends a stream in progress and waits for the capture thread, then switches the laser
  // off through the handler unless the stream's end already did.
  void stopStream();
  // A stream the capture thread gave up on (silence, a damaged response) may still run on
  // the sensor: its scans in flight and the answer to "QT" would be read by the next
  // request in place of its own answer, and every later one would fall a response behind.
  // Sends "QT" unless quit_sent and reads the rest away; the "QT" echo tells the handler
  // that the laser is off and no stream runs.
  void readAwayStream(bool quit_sent);
  // The capture thread stores its failure text apart; this moves it into error_message_
  // on the caller's thread. The caller holds buffer_lock_ and call_lock_.
  void takeCaptureThreadError();
  // Before the first connect the handler has no connection to talk through; while the
  // capture thread runs, only it may read the connection. Either way the operation fails
  // with a message instead of reaching the wire.
  bool mayTalkToSensor();
  // Parameters read from a sensor that no sensor sends are refused, and the ones in force
  // stay: true, with the reason in error_message_.
  bool refuseImplausible(const SensorParameter& parameter);
  void setParameter(const SensorParameter& parameter);
  void storeScan(std::vector<long>& distances, long& timestamp, int remaining);
  // stop_requested_, read under buffer_lock_.
  bool stopRequested();

  // Held by every public operation but the queries of the parameters, so that callers on
  // two threads take turns: a capture asked for while another thread connects waits for
  // the connect. Never taken by the capture thread, which the operations wait for.
  Mutex call_lock_;
  ErrorText error_message_;
  // The connection in use; owned only when it is serial_connection_.
  Connection* connection_ = nullptr;
  std::unique_ptr<SerialCtrl> serial_connection_;
  RimoHandler handler_;
  ParameterInForce parameter_;
  int timestamp_offset_ = 0;  // [ms], subtracted from every reported time stamp
  int capture_mode_ = kSingleShotCapture;
  RawManualCapture manual_capture_{this};
  RawAutoCapture auto_capture_{this};
  RawIntensityCapture intensity_capture_{this};
  // Switched only while the capture thread is idle; the thread reads it when it starts.
  Capture* current_capture_ = &manual_capture_;
  Thread capture_thread_{&pImpl::captureThread, this};
  // Guards scan_buffer_, remaining_times_, capture_thread_error_ and the two flags below.
  Mutex buffer_lock_;
  std::deque<ScanRecord> scan_buffer_;  // oldest first
  // Capture settings: written by the setters under call_lock_, read by the capture
  // thread when it builds its request, hence atomic; a change affects the next request.
  std::atomic<int> begin_index_{0};
  std::atomic<int> end_index_{0};
  std::atomic<int> group_steps_{1};
  std::atomic<int> skip_frames_{0};
  std::atomic<int> times_{0};
  int remaining_times_ = 0;  // written by the capture thread under buffer_lock_
  // The capture thread's own failure, kept apart because what() hands out error_message_'s
  // text to a caller at any time. Guarded by buffer_lock_.
  std::string capture_thread_error_;
  // A stop and the thread's request are exclusive, so that the laser-off request can never
  // overtake the request it is meant to end: a stream requested after the stop would run
  // on and the stop's wait would never return. Both are cleared before every run.
  bool stop_requested_ = false;    // set by a stop; the thread then sends no request
  bool stream_requested_ = false;  // set by the thread once its request went out
  // Set by the thread when scans still came a while after a stop: its "QT" was lost, and
  // the stop sends another. Read once the thread has been waited for.
  bool quit_lost_ = false;
};

}  // namespace lumo
