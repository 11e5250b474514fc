#pragma once

#include <memory>

#include <lumo/connection/connection.h>

namespace lumo {

// The connection to a sensor on a serial port. A device name that begins with "/" is used
// as it is; any other name is looked up under "/dev/".
class SerialCtrl : public Connection {
 public:
  SerialCtrl();
  ~SerialCtrl() override;
  SerialCtrl(const SerialCtrl&) = delete;
  SerialCtrl& operator=(const SerialCtrl&) = delete;

  const char* what() const override;
  bool connect(const char* device, long baudrate) override;
  void disconnect() override;
  bool setBaudrate(long baudrate) override;
  long baudrate() const override;
  bool isConnected() const override;
  int send(const char* data, int count) override;
  int receive(char* buffer, int count, int timeout) override;
  int size() override;
  void flush() override;
  void clear() override;
  void ungetc(char ch) override;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace lumo
