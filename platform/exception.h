#pragma once
// The base of every failure the program raises. It carries the message a user sees and the
// class name that the start-up error report names ("EFCreateError", "EWriteError", ...).
#include <exception>

#include "platform/text.h"

namespace tolmaro {

class Exception : public std::exception {
 public:
  explicit Exception(Text message) : message_(std::move(message)) {}
  const Text& Message() const noexcept { return message_; }
  virtual const char* ClassName() const noexcept { return "Exception"; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  Text message_;
};

}  // namespace tolmaro
