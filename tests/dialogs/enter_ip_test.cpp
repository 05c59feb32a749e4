// "Tracker IP", opened by "Connect Tracker" of "Tracker Connection" with no
// tracker listed: its template, the preset from the current user's FTP
// settings (prepared here by the test in the Wine prefix of its own that
// the sandbox harness gives it), and how it ends. Nothing here sends.
#include <gtest/gtest.h>
#include <windows.h>
// commctrl.h needs windows.h first
#include <commctrl.h>

#include <string>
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

void WriteSettings(const std::vector<Value>& values) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const Value& v : values)
    EXPECT_EQ(RegSetValueExA(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                             static_cast<DWORD>(v.data.size())),
              ERROR_SUCCESS)
        << v.name;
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

// The address field as "Tracker IP" shows it right after opening.
std::string PresetShown(bool* secretShown) {
  DialogWatch watch;
  std::string shown = "(not shown)";
  WithTrackerIp(watch, [&](HWND connection, HWND manual) {
    shown = netrova::test::WindowText(GetDlgItem(manual, 4021));
    for (const std::string& text : netrova::test::AllTexts(manual))
      if (text.find("Sw0rdf1sh") != std::string::npos || text.find("operator") != std::string::npos)
        *secretShown = true;
    netrova::test::PressKey(manual, IDOK, VK_ESCAPE);
    watch.WaitDestroyed(manual);
    netrova::test::Click(connection, IDCANCEL);
  });
  return shown;
}

TEST(TrackerIpTemplate, HeaderAndControlsAsLaidOut) { netrova::test::ExpectTemplate(kTrackerIp); }

struct Preset {
  const char* name;
  std::vector<Value> values; // empty: no key at all
  const char* shown;
};

std::string Padded(const char* text, size_t size) {
  std::string data = Text(text);
  data.resize(size, 'x');
  return data;
}

// Which settings preset the field, and which leave the default.
TEST(TrackerIpPreset, FieldShowsTheRegistryAddressOnlyWhenAllThreeValuesAreText) {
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
      {"address without a terminator", {Password(), User(), {"IPAddr0", REG_BINARY, "10.0.0.5"}}, kDefault},
      {"PassWd without a terminator",
       {{"PassWd", REG_BINARY, kPassword}, User(), Address("10.0.0.5")},
       kDefault},
      {"PassWd of 101 bytes",
       {{"PassWd", REG_BINARY, Padded(kPassword, 101)}, User(), Address("10.0.0.5")},
       kDefault},
      {"an empty key", {}, kDefault},
  };
  for (const Preset& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveSettings();
    if (!c.values.empty() || std::string(c.name) == "an empty key") WriteSettings(c.values);
    bool secretShown = false;
    EXPECT_EQ(PresetShown(&secretShown), c.shown);
    EXPECT_FALSE(secretShown) << "an account value is shown";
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

// Escape and the close box end "Tracker IP" with IDCANCEL: the connection
// dialog stays open with its three buttons disabled, and still ends and
// reports nothing when closed.
TEST(TrackerIpDialog, CancelKeepsTheConnectionDialogOpenWithItsButtonsDisabled) {
  RemoveSettings();
  const std::vector<std::pair<const char*, void (*)(HWND)>> ways = {
      {"Escape key", [](HWND d) { netrova::test::PressKey(d, IDOK, VK_ESCAPE); }},
      {"close box", [](HWND d) { netrova::test::PressCloseBox(d); }},
  };
  for (const auto& [name, dismiss] : ways) {
    SCOPED_TRACE(name);
    DialogWatch watch;
    bool reopened = false;
    const netrova::test::OpenDlgOutcome o = netrova::test::RunOpenDlg(watch, [&](HWND connection) {
      netrova::test::PostClick(connection, 4004);
      HWND manual = watch.WaitShown(kEnterIpCaption);
      ASSERT_NE(manual, nullptr);
      dismiss(manual);
      ASSERT_TRUE(watch.WaitDestroyed(manual));
      // Answered once the connection dialog's modal loop runs again.
      DWORD_PTR answer = 0;
      ASSERT_TRUE(SendMessageTimeoutA(connection, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer));
      EXPECT_TRUE(IsWindowVisible(connection));
      EXPECT_TRUE(IsWindowEnabled(connection));
      for (int id : {4001, 4005, 4006}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(connection, id))) << id;
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(connection, 4004)));
      // "Connect Tracker" again: the manual dialog opens again.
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

} // namespace
