// "Tracker IP", opened by "Connect Tracker" of "Tracker Connection" with no
// tracker listed: its template, the preset from the current user's FTP
// settings (prepared here by the test in the Wine prefix of its own that
// the sandbox harness gives it), and how it ends. Nothing here sends.
#include <gtest/gtest.h>
#include <windows.h>
// commctrl.h needs windows.h first
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/dialogs/address_dialog_support.h"
#include "tests/dialogs/dialog_driver.h"

namespace {

using netrova::test::DialogWatch;
using netrova::test::ExpectedDialog;
using netrova::test::kConnectionCaption;
using netrova::test::kEnterIpCaption;

constexpr char kKey[] = "Software\\Tolvane\\Sondrel\\FTPInfo";
constexpr char kTopKey[] = "Software\\Tolvane";
constexpr char kDefault[] = "192.168.0.168";
constexpr char kPassword[] = "Sw0rdf1sh-secret";

const ExpectedDialog kTrackerIp = {
    4003,
    kEnterIpCaption,
    186,
    87,
    {
        {IDOK, "Button", "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 70, 57, 50, 14},
        {4021, "SysIPAddress32", "IPAddress2", WS_VISIBLE | WS_TABSTOP, 32, 29, 100, 15},
        {-1, "Static", "Enter Tracker's IP Address", WS_VISIBLE | WS_GROUP | SS_LEFT, 32, 15, 85, 8},
        {-1, "Static", "Serial Number", WS_GROUP | SS_LEFT, 153, 12, 18, 11},
        {4004, "Edit", "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 151, 29, 22, 15},
    },
};

bool KeyExists(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void RemoveSettings() {
  RegDeleteTreeA(HKEY_CURRENT_USER, kTopKey);
  RegDeleteKeyA(HKEY_CURRENT_USER, kTopKey);
}

struct Value {
  const char* name;
  DWORD type;
  std::string data; // stored as given: a terminator only where the case writes one
};

// Writes each value with exactly its bytes. Some registries add a terminator
// to string data that lack one when the byte after the data is NUL, so the
// data are written from a copy followed by a guard byte; each value's size is
// then read back to show that it was stored as given.
void WriteSettings(const std::vector<Value>& values) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  for (const Value& v : values) {
    const std::string guarded = v.data + '\x7f';
    EXPECT_EQ(RegSetValueExA(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(guarded.data()),
                             static_cast<DWORD>(v.data.size())),
              ERROR_SUCCESS)
        << v.name;
    DWORD stored = 0;
    EXPECT_EQ(RegQueryValueExA(key, v.name, nullptr, nullptr, nullptr, &stored), ERROR_SUCCESS) << v.name;
    EXPECT_EQ(stored, v.data.size()) << v.name << " is not stored as given";
  }
  RegCloseKey(key);
}

std::string Text(const char* text) { return std::string(text) + '\0'; }

Value Password() { return {"PassWd", REG_SZ, Text(kPassword)}; }
Value User() { return {"UsrName", REG_SZ, Text("operator")}; }
Value Address(const char* text) { return {"IPAddr0", REG_SZ, Text(text)}; }

// Opens "Tracker IP" through "Connect Tracker"; `script` gets both dialogs.
netrova::test::OpenDlgOutcome WithTrackerIp(DialogWatch& watch,
                                            const std::function<void(HWND, HWND)>& script) {
  return netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    netrova::test::PostClick(connection, 4004);
    HWND manual = watch.WaitShown(kEnterIpCaption);
    ASSERT_NE(manual, nullptr) << "\"Tracker IP\" did not open";
    script(connection, manual);
    netrova::test::CancelIfOpen(watch, manual);
  });
}

// What an address control shows: its four fields from left to right, joined
// by dots as the user reads them ("..." when all are empty). Its window text
// may say otherwise: some systems keep a text set on the control apart from
// its fields.
std::string FieldsShown(HWND control) {
  std::vector<std::pair<LONG, std::string>> fields;
  for (HWND field = GetWindow(control, GW_CHILD); field != nullptr; field = GetWindow(field, GW_HWNDNEXT)) {
    RECT place = {};
    GetWindowRect(field, &place);
    fields.emplace_back(place.left, netrova::test::WindowText(field));
  }
  std::sort(fields.begin(), fields.end());
  std::string shown;
  for (size_t i = 0; i < fields.size(); ++i) shown += (i > 0 ? "." : "") + fields[i].second;
  return shown;
}

bool ShowsAnAccountValue(HWND dialog) {
  for (const std::string& text : netrova::test::AllTexts(dialog))
    if (text.find("Sw0rdf1sh") != std::string::npos || text.find("operator") != std::string::npos)
      return true;
  return false;
}

// The address field as "Tracker IP" shows it right after opening; then
// Escape, and "Tracker Connection" is cancelled.
std::string PresetShown(bool* secretShown) {
  DialogWatch watch;
  std::string shown = "(not shown)";
  WithTrackerIp(watch, [&](HWND connection, HWND manual) {
    shown = FieldsShown(GetDlgItem(manual, 4021));
    if (ShowsAnAccountValue(manual)) *secretShown = true;
    netrova::test::PressKey(manual, IDOK, VK_ESCAPE);
    watch.WaitDestroyed(manual);
    netrova::test::Click(connection, IDCANCEL);
  });
  return shown;
}

struct Accepted {
  std::string shown = "(not shown)"; // the address field right after opening
  std::string handed;                // what OpenDlg hands back after OK without editing
  bool secretShown = false;
};

// Opens "Tracker IP" and presses OK without editing.
Accepted PresetAccepted() {
  DialogWatch watch;
  Accepted seen;
  const netrova::test::OpenDlgOutcome o = WithTrackerIp(watch, [&](HWND connection, HWND manual) {
    seen.shown = FieldsShown(GetDlgItem(manual, 4021));
    seen.secretShown = ShowsAnAccountValue(manual);
    ASSERT_TRUE(netrova::test::Click(manual, IDOK));
    EXPECT_TRUE(watch.WaitDestroyed(manual));
    EXPECT_TRUE(watch.WaitDestroyed(connection));
  });
  seen.handed = o.result ? o.address : "(OpenDlg failed)";
  return seen;
}

TEST(TrackerIpTemplate, HeaderAndControlsAsLaidOut) { netrova::test::ExpectTemplate(kTrackerIp); }

struct Preset {
  const char* name;
  std::vector<Value> values; // empty: no key at all
  const char* shown;         // in the address field, and handed back by OK without editing
};

std::string Padded(const char* text, size_t size) {
  std::string data = Text(text);
  data.resize(size, 'x');
  return data;
}

// Which settings preset the field, and which leave the default. The data of a
// value are 8-bit text up to its first NUL or its end, whatever its type; the
// address is used only when the control can show it, four decimal parts
// 0-255, and OK then hands back what the control shows.
TEST(TrackerIpPreset, FieldShowsTheRegistryAddressWhenAllThreeValuesAreThereAndTheControlCanShowIt) {
  const std::vector<Preset> cases = {
      {"all three", {Password(), User(), Address("10.0.0.5")}, "10.0.0.5"},
      {"address value of exactly 100 bytes",
       {Password(), User(), {"IPAddr0", REG_BINARY, Padded("10.0.0.6", 100)}},
       "10.0.0.6"},
      {"value types are not examined",
       {{"PassWd", REG_DWORD, std::string("\x01\0\0\0", 4)},
        User(),
        {"IPAddr0", REG_BINARY, Text("10.0.0.7")}},
       "10.0.0.7"},
      {"UsrName missing", {Password(), Address("10.0.0.5")}, kDefault},
      {"PassWd missing", {User(), Address("10.0.0.5")}, kDefault},
      {"IPAddr0 missing", {Password(), User()}, kDefault},
      {"address value of 101 bytes",
       {Password(), User(), {"IPAddr0", REG_BINARY, Padded("10.0.0.5", 101)}},
       kDefault},
      {"address value of 120 characters",
       {Password(), User(), Address(std::string(120, '1').c_str())},
       kDefault},
      {"an empty key", {}, kDefault},

      // Data stored without a terminator are text all the same.
      {"address REG_SZ without a terminator",
       {Password(), User(), {"IPAddr0", REG_SZ, "10.0.0.8"}},
       "10.0.0.8"},
      {"address REG_BINARY without a terminator",
       {Password(), User(), {"IPAddr0", REG_BINARY, "10.0.0.9"}},
       "10.0.0.9"},
      {"PassWd without a terminator",
       {{"PassWd", REG_SZ, kPassword}, User(), Address("10.0.1.1")},
       "10.0.1.1"},
      {"UsrName of exactly 100 bytes without a terminator",
       {Password(), {"UsrName", REG_SZ, std::string(100, 'u')}, Address("10.0.1.2")},
       "10.0.1.2"},
      {"PassWd of 101 bytes without a terminator",
       {{"PassWd", REG_SZ, std::string(101, 'p')}, User(), Address("10.0.1.3")},
       kDefault},
      {"PassWd of 101 bytes",
       {{"PassWd", REG_BINARY, Padded(kPassword, 101)}, User(), Address("10.0.0.5")},
       kDefault},
      {"address text ends at its first NUL",
       {Password(),
        User(),
        {"IPAddr0", REG_SZ,
         std::string("10.0.1.4\0"
                     "99",
                     11)}},
       "10.0.1.4"},

      // Empty values: an empty account value is a value; an empty address is none.
      {"empty PassWd", {{"PassWd", REG_SZ, ""}, User(), Address("10.0.1.5")}, "10.0.1.5"},
      {"empty UsrName (a terminator only)",
       {Password(), {"UsrName", REG_SZ, Text("")}, Address("10.0.1.6")},
       "10.0.1.6"},
      {"empty address", {Password(), User(), {"IPAddr0", REG_SZ, ""}}, kDefault},
      {"empty address (a terminator only)", {Password(), User(), Address("")}, kDefault},

      // An address the control cannot show is no preset.
      {"part over 255", {Password(), User(), Address("999.1.2.3")}, kDefault},
      {"part of 256", {Password(), User(), Address("10.0.0.256")}, kDefault},
      {"no digits", {Password(), User(), Address("abc")}, kDefault},
      {"three parts", {Password(), User(), Address("10.0.0")}, kDefault},
      {"five parts", {Password(), User(), Address("10.0.0.5.1")}, kDefault},
      {"empty part", {Password(), User(), Address("10..0.5")}, kDefault},
      {"trailing dot", {Password(), User(), Address("10.0.0.5.")}, kDefault},
      {"leading blank", {Password(), User(), Address(" 10.0.0.5")}, kDefault},
      {"trailing blank", {Password(), User(), Address("10.0.0.5 ")}, kDefault},
      {"signed part", {Password(), User(), Address("10.+0.0.5")}, kDefault},
      {"negative part", {Password(), User(), Address("-1.0.0.5")}, kDefault},
      {"hexadecimal part", {Password(), User(), Address("0x0A.0.0.5")}, kDefault},
      {"part of four digits", {Password(), User(), Address("0010.0.0.5")}, kDefault},
      {"a host name", {Password(), User(), Address("tracker.local")}, kDefault},

      // What the control shows of an address it can show.
      {"leading zeros", {Password(), User(), Address("010.000.000.005")}, "10.0.0.5"},
      // The lowest one OK takes: 0.0.0.0/8 is refused (below).
      {"lowest address", {Password(), User(), Address("1.0.0.0")}, "1.0.0.0"},
      {"highest address", {Password(), User(), Address("255.255.255.255")}, "255.255.255.255"},
  };
  for (const Preset& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveSettings();
    if (!c.values.empty() || std::string(c.name) == "an empty key") WriteSettings(c.values);
    const Accepted seen = PresetAccepted();
    EXPECT_EQ(seen.shown, c.shown);
    EXPECT_EQ(seen.handed, c.shown) << "OK without editing hands back what the field shows";
    EXPECT_FALSE(seen.secretShown) << "an account value is shown";
  }
  RemoveSettings();
}

TEST(TrackerIpPreset, WithoutTheKeyTheDefaultShowsAndNothingIsCreated) {
  RemoveSettings();
  ASSERT_FALSE(KeyExists(kTopKey));
  bool secretShown = false;
  EXPECT_EQ(PresetShown(&secretShown), kDefault);
  EXPECT_FALSE(KeyExists(kKey));
  EXPECT_FALSE(KeyExists(kTopKey)) << "a key was created";
}

// Reading the settings changes nothing in them.
TEST(TrackerIpPreset, SettingsAreLeftAsTheyWere) {
  RemoveSettings();
  WriteSettings({Password(), User(), Address("10.0.0.5")});
  bool secretShown = false;
  EXPECT_EQ(PresetShown(&secretShown), "10.0.0.5");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  DWORD values = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                   nullptr, nullptr);
  char data[64] = {};
  DWORD size = sizeof data;
  EXPECT_EQ(RegQueryValueExA(key, "PassWd", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(values, 3u);
  EXPECT_STREQ(data, kPassword);
  RemoveSettings();
}

TEST(TrackerIpDialog, ShownWithItsControlsAndIcons) {
  RemoveSettings();
  DialogWatch watch;
  WithTrackerIp(watch, [&](HWND connection, HWND manual) {
    // The address field shows the preset, not its template text.
    ExpectedDialog shown = kTrackerIp;
    shown.controls[1].text = kDefault;
    netrova::test::ExpectShownControls(manual, shown.controls);
    EXPECT_NE(SendMessageA(manual, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageA(manual, WM_GETICON, ICON_SMALL, 0), 0);
    netrova::test::PressCloseBox(manual);
    watch.WaitDestroyed(manual);
    netrova::test::Click(connection, IDCANCEL);
  });
}

// OK hands the typed address over; "Tracker Connection" ends as if a tracker
// had been chosen, with the serial number and status word it held.
TEST(TrackerIpDialog, OkHandsTheTypedAddressToOpenDlg) {
  RemoveSettings();
  WriteSettings({Password(), User(), Address("10.0.0.5")});
  DialogWatch watch;
  const netrova::test::OpenDlgOutcome o = WithTrackerIp(watch, [&](HWND connection, HWND manual) {
    EXPECT_FALSE(IsWindowEnabled(connection)) << "the connection dialog is the owner";
    SetWindowTextA(GetDlgItem(manual, 4021), "10.1.1.9");
    ASSERT_TRUE(netrova::test::Click(manual, IDOK));
    EXPECT_TRUE(watch.WaitDestroyed(manual));
    EXPECT_TRUE(watch.WaitDestroyed(connection));
  });
  EXPECT_TRUE(o.result);
  EXPECT_STREQ(o.address, "10.1.1.9");
  EXPECT_EQ(o.serial, 0ul);
  EXPECT_EQ(o.status, 1ul);
  RemoveSettings();
}

// Keys as the keyboard gives them, to the window with the focus.
void Type(const std::vector<WORD>& keys) {
  std::vector<INPUT> input;
  for (WORD key : keys) {
    INPUT down{};
    down.type = INPUT_KEYBOARD;
    down.ki.wVk = key;
    INPUT up = down;
    up.ki.dwFlags = KEYEVENTF_KEYUP;
    input.push_back(down);
    input.push_back(up);
  }
  SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

// "Tracker IP" opens with the focus in its address field, so that what the
// user types at once goes there.
TEST(TrackerIpDialog, OpensWithTheFocusInTheAddressField) {
  RemoveSettings();
  DialogWatch watch;
  HWND focus = nullptr;
  bool inField = false;
  std::string typed;
  WithTrackerIp(watch, [&](HWND connection, HWND manual) {
    HWND field = GetDlgItem(manual, 4021);
    focus = netrova::test::FocusOf(manual);
    inField = focus == field || IsChild(field, focus);
    SetForegroundWindow(manual);
    Type({'1', '0'});
    // Input comes after every message sent or posted, so there is no message
    // to wait behind: the field is read until it shows both keys (bounded).
    for (int waited = 0; waited < 5000; waited += 10) {
      typed = netrova::test::WindowText(field);
      if (typed == "10.168.0.168") break;
      Sleep(10);
    }
    netrova::test::PressCloseBox(manual);
    watch.WaitDestroyed(manual);
    netrova::test::Click(connection, IDCANCEL);
  });
  EXPECT_TRUE(inField) << "the focus is on " << netrova::test::ClassName(focus) << " "
                       << netrova::test::WindowText(focus);
  EXPECT_EQ(typed, "10.168.0.168");
}

// A message box with `caption` on the thread of `owner`, other than `owner`
// itself, once it shows (bounded); null when none came.
HWND WaitBox(HWND owner, const char* caption) {
  struct Search {
    HWND owner;
    const char* caption;
    HWND found;
  } search{owner, caption, nullptr};
  const DWORD thread = GetWindowThreadProcessId(owner, nullptr);
  for (int waited = 0; waited < 5000 && search.found == nullptr; waited += 10) {
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM param) -> BOOL {
          auto* s = reinterpret_cast<Search*>(param);
          if (window != s->owner && IsWindowVisible(window) &&
              netrova::test::WindowText(window) == s->caption && GetDlgItem(window, 0xFFFF) != nullptr)
            s->found = window;
          return s->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) Sleep(10);
  }
  return search.found;
}

// Types `parts` into the four fields of an address control, from left to
// right, as the user does; an empty part leaves its field blank.
void TypeFields(HWND control, const std::vector<std::string>& parts) {
  std::vector<std::pair<LONG, HWND>> fields;
  for (HWND field = GetWindow(control, GW_CHILD); field != nullptr; field = GetWindow(field, GW_HWNDNEXT)) {
    RECT place = {};
    GetWindowRect(field, &place);
    fields.emplace_back(place.left, field);
  }
  std::sort(fields.begin(), fields.end());
  for (size_t i = 0; i < fields.size() && i < parts.size(); ++i)
    SetWindowTextA(fields[i].second, parts[i].c_str());
}

// OK on an address with a blank field, or in 0.0.0.0/8, is refused in a box
// in the words "Set IP" refuses with, and "Tracker IP" stays open; an address
// typed with leading zeros is read as decimal and handed over plain.
TEST(TrackerIpDialog, RefusesAnIncompleteOrZeroNetworkAddressAndHandsOverThePlainForm) {
  RemoveSettings();
  const struct {
    const char* what;
    std::vector<std::string> typed; // the four fields
    const char* refusal;
  } refused[] = {
      {"first field blank", {"", "0", "0", "7"}, "IP Address Is Incomplete"},
      {"last field blank", {"10", "0", "0", ""}, "IP Address Is Incomplete"},
      {"0.0.0.0/8", {"0", "0", "0", "7"}, "IP Address 0.0.0.7 Is Invalid"},
  };
  DialogWatch watch;
  const netrova::test::OpenDlgOutcome o = WithTrackerIp(watch, [&](HWND connection, HWND manual) {
    HWND field = GetDlgItem(manual, 4021);
    for (const auto& c : refused) {
      SCOPED_TRACE(c.what);
      TypeFields(field, c.typed);
      netrova::test::PostClick(manual, IDOK);
      HWND box = WaitBox(manual, kEnterIpCaption);
      ASSERT_NE(box, nullptr) << "no refusal";
      EXPECT_EQ(netrova::test::WindowText(GetDlgItem(box, 0xFFFF)), c.refusal);
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      ASSERT_TRUE(watch.WaitDestroyed(box));
      EXPECT_TRUE(IsWindow(manual) && IsWindowVisible(manual)) << "refused, yet ended";
    }
    TypeFields(field, {"010", "000", "001", "005"});
    ASSERT_TRUE(netrova::test::Click(manual, IDOK));
    EXPECT_TRUE(watch.WaitDestroyed(manual));
    EXPECT_TRUE(watch.WaitDestroyed(connection));
  });
  EXPECT_TRUE(o.result);
  EXPECT_STREQ(o.address, "10.0.1.5");
}

// What the buttons of "Tracker Connection" were when "Tracker IP" received
// WM_DESTROY, recorded on the dialogs' thread.
struct ButtonsAtDestroy {
  static inline HHOOK hook = nullptr;
  static inline int seen = -1; // -1: no WM_DESTROY yet; else whether 4001 was enabled
  static LRESULT CALLBACK Call(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_DESTROY &&
        netrova::test::WindowText(message->hwnd) == kEnterIpCaption && GetParent(message->hwnd) != nullptr) {
      HWND connection = FindWindowA(nullptr, kConnectionCaption);
      if (connection != nullptr) seen = IsWindowEnabled(GetDlgItem(connection, 4001)) ? 1 : 0;
    }
    return CallNextHookEx(hook, code, wParam, lParam);
  }
};

// Escape in "Tracker IP": "IP Discovery" is back before its window goes, so
// the user need not wait for the window to be taken away.
TEST(TrackerIpDialog, EscapeGivesTheButtonsBackBeforeTheWindowGoes) {
  RemoveSettings();
  ButtonsAtDestroy::seen = -1;
  ButtonsAtDestroy::hook =
      SetWindowsHookExA(WH_CALLWNDPROC, ButtonsAtDestroy::Call, nullptr, GetCurrentThreadId());
  ASSERT_NE(ButtonsAtDestroy::hook, nullptr);
  DialogWatch watch;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    netrova::test::PostClick(connection, 4004);
    HWND manual = watch.WaitShown(kEnterIpCaption);
    ASSERT_NE(manual, nullptr);
    netrova::test::PressKey(manual, IDOK, VK_ESCAPE);
    ASSERT_TRUE(watch.WaitDestroyed(manual));
    netrova::test::Click(connection, IDCANCEL);
  });
  UnhookWindowsHookEx(ButtonsAtDestroy::hook);
  EXPECT_EQ(ButtonsAtDestroy::seen, 1) << "IP Discovery was still disabled when \"Tracker IP\" went";
}

// Every way out of "Tracker IP" that cancels it (the Escape key, the close
// box) leaves the buttons of the connection dialog as they were: before any
// discovery only "IP Discovery" is enabled, after one all three are. The
// connection dialog stays open, and "Connect Tracker" opens "Tracker IP"
// again.
TEST(TrackerIpDialog, CancelLeavesTheConnectionDialogsButtonsAsTheyWere) {
  RemoveSettings();
  const std::vector<std::pair<const char*, void (*)(HWND)>> ways = {
      {"Escape key",
       [](HWND d) {
         SetForegroundWindow(d);
         Type({VK_ESCAPE});
       }},
      {"close box", [](HWND d) { netrova::test::PressCloseBox(d); }},
  };
  for (bool discovered : {false, true}) {
    for (const auto& [name, dismiss] : ways) {
      SCOPED_TRACE(std::string(name) + (discovered ? ", after a discovery" : ", before any discovery"));
      DialogWatch watch;
      bool reopened = false;
      const netrova::test::OpenDlgOutcome o = netrova::test::RunOpenDlg(watch, [&](HWND connection) {
        if (discovered) {
          ASSERT_TRUE(netrova::test::Click(connection, 4001));
        }
        std::vector<bool> before;
        for (int id : {4001, 4005, 4006})
          before.push_back(IsWindowEnabled(GetDlgItem(connection, id)) != FALSE);
        EXPECT_EQ(before, (std::vector<bool>{true, discovered, discovered}));
        netrova::test::PostClick(connection, 4004);
        HWND manual = watch.WaitShown(kEnterIpCaption);
        ASSERT_NE(manual, nullptr);
        for (int id : {4001, 4005, 4006}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(connection, id))) << id;
        dismiss(manual);
        ASSERT_TRUE(watch.WaitDestroyed(manual));
        // Answered once the connection dialog's modal loop runs again.
        DWORD_PTR answer = 0;
        ASSERT_TRUE(SendMessageTimeoutA(connection, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer));
        EXPECT_TRUE(IsWindowVisible(connection));
        EXPECT_TRUE(IsWindowEnabled(connection));
        std::vector<bool> after;
        for (int id : {4001, 4005, 4006})
          after.push_back(IsWindowEnabled(GetDlgItem(connection, id)) != FALSE);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(connection, 4004)));
        netrova::test::PostClick(connection, 4004);
        HWND again = watch.WaitShown(kEnterIpCaption);
        reopened = again != nullptr && again != manual;
        if (again != nullptr) {
          netrova::test::PressCloseBox(again);
          watch.WaitDestroyed(again);
        }
        netrova::test::Click(connection, IDCANCEL);
      });
      EXPECT_TRUE(reopened);
      EXPECT_FALSE(o.result);
      EXPECT_STREQ(o.address, "untouched");
      EXPECT_EQ(o.serial, 0xDEADBEEFul);
    }
  }
}

} // namespace
