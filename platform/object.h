// Root of the library's framework classes: owners delete engines and dialogs
// through its virtual destructor.
#pragma once

class CObject {
 public:
  virtual ~CObject() = default;

 protected:
  CObject() = default;
};
