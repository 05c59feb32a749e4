#!/usr/bin/python3
"""Figures of netrova serve's page for a big site, inside a sandbox LAN.

    serve_page_bench.py TRACKERS CHANGES NETROVA...

Prints the page's first full render (navigation to the last of TRACKERS rows
drawn, the server having heard them all), then, CHANGES times, the delay from
a new tracker answering on the LAN (the simulator ready) to its row on the
page. NETROVA: its path, or the Wine runner and netrova.exe. Figures only.
"""
import os
import re
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

if not os.environ.get("NETROVA_LAN"):
    sys.exit("serve_page_bench: run me inside a sandbox LAN")
TRACKERS, CHANGES, NETROVA = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
EVERY = 2
LAN_DIR = os.environ["NETROVA_LAN_DIR"]

serve = subprocess.Popen(NETROVA + ["serve", "--listen", "127.0.0.1:0", "--every", str(EVERY)],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
line = b""
end = time.monotonic() + 90
while not line.endswith(b"\n") and time.monotonic() < end:
    if not select.select([serve.stdout], [], [], max(0.0, end - time.monotonic()))[0]:
        break
    got = os.read(serve.stdout.fileno(), 1)
    if not got:
        break
    line += got
found = re.search(rb"(http://[0-9.:]+)/\?token=([0-9a-f]+)", line)
if not found:
    serve.kill()
    sys.exit("serve_page_bench: no address from netrova serve: %r" % line)
base, token = found.group(1).decode(), found.group(2).decode()
url = "%s/?token=%s" % (base, token)

driver = None
try:
    # The server has heard every tracker before the page opens.
    heard = 0
    end = time.monotonic() + 60
    while heard < TRACKERS and time.monotonic() < end:
        with urllib.request.urlopen("%s/api/survey.csv?token=%s" % (base, token), timeout=30) as answer:
            heard = len(answer.read().decode().splitlines()) - 1
        time.sleep(0.2)

    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--no-first-run", "--user-data-dir=" + tempfile.mkdtemp(dir=LAN_DIR),
                     "--window-size=1280,1000", "--disable-dev-shm-usage"]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    # The page's own clock: milliseconds since the navigation began.
    count = "return [document.querySelectorAll('#site-table tbody tr').length, performance.now()]"
    renders = []
    for _ in range(3):
        driver.get(url)
        end = time.monotonic() + 60
        rows, at = 0, 0
        while rows < TRACKERS and time.monotonic() < end:
            rows, at = driver.execute_script(count)
        renders.append(at if rows >= TRACKERS else float("nan"))
    print("  %d trackers (the server heard %d): first full render %s ms (3 loads: %s)" % (
        TRACKERS, heard, "%.0f" % statistics.median(renders), ", ".join("%.0f" % r for r in renders)), flush=True)

    delays = []
    for k in range(CHANGES):
        serial, address = 990000 + k, "192.168.250.%d" % (10 + k)
        added = subprocess.run([os.environ["NETROVA_SANDBOX_LAN"], "tracker", os.environ["NETROVA_LAN"],
                                "--address %s/16 --serial %d" % (address, serial)], capture_output=True)
        ready = time.monotonic()
        find = "return document.querySelector('#site-table tr[data-serial=\"%d\"]') !== null" % serial
        seen = False
        while not seen and time.monotonic() < ready + 30:
            seen = driver.execute_script(find)
        delays.append((time.monotonic() - ready) * 1000 if seen and added.returncode == 0 else float("nan"))
    print("  a tracker that starts answering, to its row on the page (rounds every %d s, %d changes): median %.0f ms, "
          "%.0f to %.0f" % (EVERY, CHANGES, statistics.median(delays), min(delays), max(delays)), flush=True)
finally:
    if driver is not None:
        driver.quit()
    serve.send_signal(signal.SIGINT)
    try:
        serve.wait(60)
    except subprocess.TimeoutExpired:
        serve.kill()
