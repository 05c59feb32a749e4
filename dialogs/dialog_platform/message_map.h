// Declarative message maps: a class lists which message reaches which of its
// members; the dialog procedure walks the maps from the most derived class
// to the base and calls the first entry that matches.
//
//   class CMine : public CDialog {
//     ...
//     DECLARE_MESSAGE_MAP()
//   };
//   BEGIN_MESSAGE_MAP(CMine, CDialog)
//     ON_BN_CLICKED(4001, OnGo)
//     ON_WM_TIMER()
//   END_MESSAGE_MAP()
//
// Each entry macro checks at compile time that the member has the signature
// written beside the macro.
#pragma once

#include <windows.h>

class CWnd;

namespace netrova::ui {

using CommandHandler = void (CWnd::*)();
using TimerHandler = void (CWnd::*)(UINT_PTR);
using MessageHandler = LRESULT (CWnd::*)(WPARAM, LPARAM);

enum class HandlerKind { End, Command, Timer, Message };

struct MessageMapEntry {
  UINT message; // WM_COMMAND, WM_TIMER, WM_CLOSE or a message of the class's own
  UINT code;    // WM_COMMAND: the notification code (BN_CLICKED, LBN_SELCHANGE, ...)
  UINT id;      // WM_COMMAND: the control or command number
  HandlerKind kind;
  CommandHandler command;
  TimerHandler timer;
  MessageHandler handler;
};

struct MessageMap {
  const MessageMap* (*base)();    // null at the root
  const MessageMapEntry* entries; // ends with an entry of kind End
};

// The entry of `map` or its bases that takes `message`; null when none does.
const MessageMapEntry* FindEntry(const MessageMap* map, UINT message, WPARAM wParam);

} // namespace netrova::ui

// In the class body: declares the class's map.
#define DECLARE_MESSAGE_MAP()                                  \
 protected:                                                    \
  static const ::netrova::ui::MessageMap* GetThisMessageMap(); \
  const ::netrova::ui::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
  const ::netrova::ui::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const ::netrova::ui::MessageMap* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                                    \
    using TheBaseClass = baseClass;                                                                \
    static const ::netrova::ui::MessageMapEntry entries[] = {
#define END_MESSAGE_MAP()                                                                       \
  { 0, 0, 0, ::netrova::ui::HandlerKind::End, nullptr, nullptr, nullptr }                       \
  }                                                                                             \
  ;                                                                                             \
  static const ::netrova::ui::MessageMap map = {&TheBaseClass::GetThisMessageMap, &entries[0]}; \
  return &map;                                                                                  \
  }

#define NETROVA_COMMAND_ENTRY(message, code, id, member)                                               \
  {message,                                                                                            \
   code,                                                                                               \
   static_cast<UINT>(id),                                                                              \
   ::netrova::ui::HandlerKind::Command,                                                                \
   static_cast<::netrova::ui::CommandHandler>(static_cast<void (ThisClass::*)()>(&ThisClass::member)), \
   nullptr,                                                                                            \
   nullptr},

// void member(); WM_COMMAND with notification code 0 from menu, accelerator or
// the dialog keys (IDOK for Enter, IDCANCEL for Escape and the close box).
#define ON_COMMAND(id, member) NETROVA_COMMAND_ENTRY(WM_COMMAND, 0, id, member)

// void member(); a push button `id` was clicked.
#define ON_BN_CLICKED(id, member) NETROVA_COMMAND_ENTRY(WM_COMMAND, BN_CLICKED, id, member)

// void member(); the user changed the selection of list box `id`.
#define ON_LBN_SELCHANGE(id, member) NETROVA_COMMAND_ENTRY(WM_COMMAND, LBN_SELCHANGE, id, member)
// void member(); the user double-clicked a row of list box `id`.
#define ON_LBN_DBLCLK(id, member) NETROVA_COMMAND_ENTRY(WM_COMMAND, LBN_DBLCLK, id, member)

// void OnClose(); the window's close box or Alt+F4.
#define ON_WM_CLOSE() NETROVA_COMMAND_ENTRY(WM_CLOSE, 0, 0, OnClose)

// void OnTimer(UINT_PTR timerNumber); any timer of the window.
#define ON_WM_TIMER()                                                    \
  {WM_TIMER,                                                             \
   0,                                                                    \
   0,                                                                    \
   ::netrova::ui::HandlerKind::Timer,                                    \
   nullptr,                                                              \
   static_cast<::netrova::ui::TimerHandler>(                             \
       static_cast<void (ThisClass::*)(UINT_PTR)>(&ThisClass::OnTimer)), \
   nullptr},

// LRESULT member(WPARAM, LPARAM); a message of the class's own (WM_APP + n).
#define ON_MESSAGE(message, member)            \
  {message,                                    \
   0,                                          \
   0,                                          \
   ::netrova::ui::HandlerKind::Message,        \
   nullptr,                                    \
   nullptr,                                    \
   static_cast<::netrova::ui::MessageHandler>( \
       static_cast<LRESULT (ThisClass::*)(WPARAM, LPARAM)>(&ThisClass::member))},
