// The library module's own state, for the portable code: a scope that makes
// it current on the calling thread, and the objects destroyed when the module
// is unloaded. On Windows the module frame fills these in when the library is
// loaded; elsewhere (and in programs that link the code directly) the scope
// does nothing and the objects are destroyed at exit.
#pragma once

namespace netrova::platform {

// The module's own state current for the scope's life. `entry`, when given,
// names an entry of the library for the module's trace.
class ModuleStateScope {
 public:
  explicit ModuleStateScope(const char* entry = nullptr);
  ~ModuleStateScope();
  ModuleStateScope(const ModuleStateScope&) = delete;
  ModuleStateScope& operator=(const ModuleStateScope&) = delete;

 private:
  const char* entry_;
  void* saved_;
};

// What the module frame installs.
struct ModuleStateHooks {
  void* (*enter)();                              // makes the module's state current; the state it replaced
  void (*leave)(void* saved, const char* entry); // puts `saved` back
  void (*destroyed)(const char* name);           // told before each unload object is destroyed
};
void InstallModuleStateHooks(const ModuleStateHooks* hooks); // null removes them

// Registers `object` (named `name`) to be destroyed by `destroy` at unload,
// before every object registered earlier. False when there was no memory:
// the object is then never destroyed.
bool AtModuleUnload(const char* name, void (*destroy)(void*), void* object);

// Destroys the registered objects, newest first. The module frame calls it at
// unload; otherwise it runs at exit.
void DestroyModuleObjects();

// Said once the process is ending (the module frame, for an unload at process
// exit; the exit itself elsewhere): other threads may then have been ended
// wherever they stood, so nothing may wait for them or take a lock that they
// may hold.
void MarkProcessExiting();
bool ProcessExiting();

// `new T` registered for destruction at unload.
template <typename T>
T* MakeModuleObject(const char* name) {
  T* object = new T;
  AtModuleUnload(
      name, [](void* p) { delete static_cast<T*>(p); }, object);
  return object;
}

} // namespace netrova::platform
