#!/usr/bin/env python3
"""The export and import tables of the built Kestor_Netrova.dll, read back
with the toolchain's objdump: exactly the 28 exports below, by name, at these
ordinals, each meaning what the row says; imports from Windows' own DLLs only.

    pe_tables_test.py OBJDUMP CXXFILT DLL
"""
import re
import subprocess
import sys

# ordinal, exported name, what it demangles to (None: a C name)
EXPORTS = [
    (1, "_ZN11CDlgNetrovaC1EP4CWnd", "CDlgNetrova::CDlgNetrova(CWnd*)"),
    (2, "_ZN11CDlgNetrovaD1Ev", "CDlgNetrova::~CDlgNetrova()"),
    (3, "_ZTV11CDlgNetrova", "vtable for CDlgNetrova"),
    (4, "_ZN11CDlgNetrovaC1Ev", "CDlgNetrova::CDlgNetrova()"),
    (5, "_ZN11CDlgNetrova13CheckIpSubnetEPc", "CDlgNetrova::CheckIpSubnet(char*)"),
    (6, "_ZN11CDlgNetrova12DlgGetIPInfoEPmPcS0_", "CDlgNetrova::DlgGetIPInfo(unsigned long*, char*, unsigned long*)"),
    (7, "_ZN11CDlgNetrova14DoDataExchangeEP13CDataExchange", "CDlgNetrova::DoDataExchange(CDataExchange*)"),
    (8, "_ZNK11CDlgNetrova13GetMessageMapEv", "CDlgNetrova::GetMessageMap() const"),
    (9, "_ZN11CDlgNetrova8GetSelIPEPmPcS0_", "CDlgNetrova::GetSelIP(unsigned long*, char*, unsigned long*)"),
    (10, "_ZN11CDlgNetrova17GetThisMessageMapEv", "CDlgNetrova::GetThisMessageMap()"),
    (11, "_ZN11CDlgNetrova8IP2Char3E7CStringPh", "CDlgNetrova::IP2Char3(CString, unsigned char*)"),
    (12, "_ZN11CDlgNetrova17OnBnClickedCancelEv", "CDlgNetrova::OnBnClickedCancel()"),
    (13, "_ZN11CDlgNetrova14OnBtnBroadcastEv", "CDlgNetrova::OnBtnBroadcast()"),
    (14, "_ZN11CDlgNetrova15OnButtonConnectEv", "CDlgNetrova::OnButtonConnect()"),
    (15, "_ZN11CDlgNetrova12OnButtonDhcpEv", "CDlgNetrova::OnButtonDhcp()"),
    (16, "_ZN11CDlgNetrova13OnButtonSetIpEv", "CDlgNetrova::OnButtonSetIp()"),
    (17, "_ZN11CDlgNetrova8OnCancelEv", "CDlgNetrova::OnCancel()"),
    (18, "_ZN11CDlgNetrova12OnInitDialogEv", "CDlgNetrova::OnInitDialog()"),
    (19, "_ZN11CDlgNetrova4OnOKEv", "CDlgNetrova::OnOK()"),
    (20, "_ZN11CDlgNetrova17OnSelchangeListIpEv", "CDlgNetrova::OnSelchangeListIp()"),
    (21, "_ZN11CDlgNetrova7OnTimerEy", "CDlgNetrova::OnTimer(unsigned long long)"),
    (22, "_ZN11CDlgNetrova13PostNcDestroyEv", "CDlgNetrova::PostNcDestroy()"),
    (23, "_ZN11CDlgNetrova15SetPrivateParamEmPc", "CDlgNetrova::SetPrivateParam(unsigned long, char*)"),
    (24, "_ZN11CDlgNetrova11SetStaticIPEmmmm",
     "CDlgNetrova::SetStaticIP(unsigned long, unsigned long, unsigned long, unsigned long)"),
    (25, "_ZN11CDlgNetrova8UpdateUIEPv", "CDlgNetrova::UpdateUI(void*)"),
    (26, "_ZN11CDlgNetrova3runEPv", "CDlgNetrova::run(void*)"),
    (27, "OpenDlg", None),
    (28, "autoDetectConnect", None),
]

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "advapi32.dll", "comctl32.dll", "ws2_32.dll", "winmm.dll",
               "iphlpapi.dll", "msvcrt.dll", "gdi32.dll", "ntdll.dll"}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def main():
    objdump, cxxfilt, dll = sys.argv[1:4]
    text = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout

    name = re.search(r"^Name\s+[0-9a-f]+\s+(\S+)$", text, re.M)
    check(name and name.group(1) == "Kestor_Netrova.dll", f"export directory name: {name and name.group(1)}")
    base = int(re.search(r"^Ordinal Base\s+(\d+)$", text, re.M).group(1))

    table = text.split("[Ordinal/Name Pointer] Table", 1)[1].split("\n\n", 1)[0]
    found = {}
    for index, exported in re.findall(r"\[\s*(\d+)\]\s+(\S+)", table):
        found[exported] = int(index) + base
    check(len(found) == len(EXPORTS), f"{len(found)} names exported, not {len(EXPORTS)}: {sorted(found)}")
    for ordinal, exported, meaning in EXPORTS:
        check(found.get(exported) == ordinal, f"{exported}: ordinal {found.get(exported)}, not {ordinal}")
        if meaning is not None:
            demangled = subprocess.run([cxxfilt, exported], check=True, capture_output=True, text=True).stdout.strip()
            check(demangled == meaning, f"{exported} means {demangled!r}, not {meaning!r}")

    imports = [d.lower() for d in re.findall(r"^\s*DLL Name: (\S+)$", text, re.M)]
    check(bool(imports), "no import directory found")
    for dll_name in imports:
        check(dll_name in SYSTEM_DLLS, f"imports {dll_name}, which is not one of Windows' own DLLs")

    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(found)} exports, imports: {', '.join(imports)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
