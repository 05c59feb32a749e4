#!/usr/bin/python3
"""netrova serve end to end, inside a sandbox LAN as CMakeLists.txt builds it.

    serve_page_test.py GROUP NETROVA...

GROUP: page (the live table, a move from another process, a plan with a
swap judged and applied, the report), cancel (Cancel half-way through a plan
of 20 rows), security (refused requests send nothing). NETROVA is how to run
netrova: its path, or the Wine runner followed by netrova.exe. The browser is
headless Chromium, driven by chromedriver, inside the LAN's host namespace.
Pictures go to $NETROVA_SCREENSHOTS when it is set, else to the LAN's folder.
"""
import http.client
import json
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time

LAN_DIR = os.environ.get("NETROVA_LAN_DIR")
if not os.environ.get("NETROVA_LAN") or not LAN_DIR:
    sys.exit("serve_page_test: run me inside a sandbox LAN")
GROUP, NETROVA = sys.argv[1], sys.argv[2:]
EVERY = 2  # seconds between the table's rounds
UNDER_WINE = any(part.endswith(".exe") for part in NETROVA)
failures = 0


def verdict(name, ok, *detail):
    global failures
    print(("ok   " if ok else "FAIL ") + name, flush=True)
    if not ok:
        failures += 1
        for line in detail:
            print("  " + str(line), flush=True)


def netrova(*args, timeout=120):
    done = subprocess.run(NETROVA + list(args), capture_output=True, timeout=timeout)
    return done.returncode, done.stdout.decode(errors="replace").replace("\r", ""), \
        done.stderr.decode(errors="replace").replace("\r", "")


def tracker_log():
    text = ""
    for name in sorted(os.listdir(LAN_DIR)):
        if name.startswith("tracker-") and name.endswith(".log"):
            with open(os.path.join(LAN_DIR, name), errors="replace") as f:
                text += f.read()
    return text


def commands_obeyed():
    """The command lines of the simulators' logs: "static ADDR/P gw ..." and "dhcp request ..."."""
    return [line for line in tracker_log().splitlines() if re.match(r"^(static |dhcp request)", line.split("] ")[-1])]


def wait_for(what, check, seconds, step=0.1):
    """Polls `check` until it gives a true value or `seconds` have gone."""
    end = time.monotonic() + seconds
    while True:
        value = check()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


class Server:
    """netrova serve on a free port of loopback, stopped as Ctrl-C stops it at the end."""

    def __init__(self, port=0, *extra, address="127.0.0.1"):
        self.err = open(os.path.join(LAN_DIR, "serve.err"), "ab")
        self.process = subprocess.Popen(NETROVA + ["serve", "--listen", "%s:%d" % (address, port), "--every", str(EVERY)] +
                                        list(extra),
                                        stdout=subprocess.PIPE, stderr=self.err)
        line = b""
        end = time.monotonic() + (90 if UNDER_WINE else 20)
        while not line.endswith(b"\n") and time.monotonic() < end:
            ready, _, _ = select.select([self.process.stdout], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                break
            got = os.read(self.process.stdout.fileno(), 1)
            if not got:
                break
            line += got
        found = re.search(rb"(http://([0-9.]+):(\d+)/\?token=([0-9a-f]+))", line)
        if not found:
            self.stop()
            raise SystemExit("serve_page_test: netrova serve printed no address: %r" % line)
        self.url = found.group(1).decode()
        self.address, self.port, self.token = found.group(2).decode(), int(found.group(3)), found.group(4).decode()
        self.origin = "http://%s:%d" % (self.address, self.port)

    def request(self, method, path, body=None, headers=None, raw=None):
        """One request; (status, parsed JSON or text)."""
        connection = http.client.HTTPConnection(self.address, self.port, timeout=120)
        sent = {"Host": "%s:%d" % (self.address, self.port), "Origin": self.origin, "X-Netrova-Token": self.token,
                "Content-Type": "application/json"}
        sent.update(headers or {})
        for name in [n for n, v in sent.items() if v is None]:
            del sent[name]
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        for name, value in sent.items():
            connection.putheader(name, value)
        if data is not None:
            connection.putheader("Content-Length", str(len(data)))
        connection.endheaders()
        try:
            if data is not None:
                connection.send(data)
        except (BrokenPipeError, ConnectionResetError):
            pass
        response = connection.getresponse()
        text = response.read().decode(errors="replace")
        connection.close()
        try:
            return response.status, json.loads(text)
        except ValueError:
            return response.status, text

    def stop(self):
        """Stops it as Ctrl-C does (under Wine SIGTERM would end it at once)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode


class Browser:
    """Headless Chromium with a profile of its own, torn down at the end."""

    def __init__(self):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        self.profile = tempfile.mkdtemp(prefix="chromium-", dir=LAN_DIR)
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", "--no-first-run", "--user-data-dir=" + self.profile,
                         "--window-size=1280,1600", "--disable-dev-shm-usage"]:
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)

    def run(self, script, *args):
        return self.driver.execute_script(script, *args)

    def site_rows(self):
        return self.run("return [...document.querySelectorAll('#site-table tbody tr')].map(tr => "
                        "({serial: Number(tr.dataset.serial), address: tr.dataset.address, "
                        "change: tr.querySelector('td.change').textContent}))")

    def plan_rows(self):
        return self.run("return [...document.querySelectorAll('#plan-table tbody tr')].map(tr => "
                        "({line: Number(tr.dataset.line), serial: Number(tr.dataset.serial), "
                        "progress: tr.querySelector('td.progress').textContent, sent: Number(tr.dataset.sent), "
                        "reason: tr.querySelector('td.reason').textContent}))")

    def text(self, element_id):
        return self.run("return document.getElementById(arguments[0]).textContent", element_id)

    def click(self, element_id):
        self.run("document.getElementById(arguments[0]).click()", element_id)

    def upload(self, path):
        from selenium.webdriver.common.by import By
        self.driver.find_element(By.ID, "plan-file").send_keys(path)

    def picture(self, name, element_id):
        """A picture of one section of the page."""
        from selenium.webdriver.common.by import By
        folder = os.environ.get("NETROVA_SCREENSHOTS") or LAN_DIR
        os.makedirs(folder, exist_ok=True)
        element = self.driver.find_element(By.ID, element_id)
        self.run("arguments[0].scrollIntoView()", element)
        element.screenshot(os.path.join(folder, name))

    def map_cells(self):
        return self.run("return [...document.querySelectorAll('#map-grid .cell')].map(c => "
                        "({address: c.dataset.address, kind: c.className.replace('cell ', ''), title: c.title}))")

    def quit(self):
        self.driver.quit()


def Server_on(port):
    return Server(port)


def Server_at(address):
    return Server(0, address=address)


def write_plan(name, lines):
    path = os.path.join(LAN_DIR, name)
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    return path


def apply_state(browser):
    return browser.run("return document.getElementById('apply-state').dataset.state || ''")


def judge_and_apply(browser, path, take_picture=None):
    """Uploads the plan, judges it, applies it; the judgement's text."""
    browser.upload(path)
    wait_for("read", lambda: "rows read" in browser.text("plan-state"), 30)
    browser.click("plan-judge")
    judged = wait_for("judged", lambda: browser.text("plan-state").startswith("judged") and browser.text("plan-state"),
                      60)
    return judged


# ---------------------------------------------------------------- groups

def page_group():
    server = Server()
    browser = Browser()
    try:
        browser.driver.get(server.url)
        rows = wait_for("20 rows", lambda: len(browser.site_rows()) == 20 and browser.site_rows(), 30)
        verdict("the page lists the 20 trackers", rows and sorted(r["serial"] for r in rows) == list(range(71000, 71019)) + [72001],
                rows)
        browser.picture("serve-table.png", "site")

        # The map: the trackers, this host, and the gateway once probed, not before.
        cells = wait_for("map", lambda: len([c for c in browser.map_cells() if c["kind"] == "tracker"]) == 20 and
                         browser.map_cells(), 20)
        kinds = {c["address"]: c["kind"] for c in cells or []}
        verdict("the map shows the 20 trackers and this host on a grid of 256", cells and len(cells) == 256 and
                kinds.get("192.168.0.20") == "self" and kinds.get("192.168.0.30") == "tracker" and
                kinds.get("192.168.0.0") == "edge", cells)
        gateway_before = kinds.get("192.168.0.1")
        browser.click("map-probe")
        wait_for("probed", lambda: browser.text("map-state") == "probed", 60)
        gateway = [c for c in browser.map_cells() if c["address"] == "192.168.0.1"]
        verdict("the map's probe finds the other host at .1, named by its check",
                gateway and gateway[0]["kind"] == "host" and "answered" in gateway[0]["title"],
                "before: %s" % gateway_before, gateway)
        browser.picture("serve-map.png", "map")

        # A move by another process: the row follows within a round.
        code, out, err = netrova("set-ip", "71018", "192.168.0.99/24", "0.0.0.0")
        moved_at = time.monotonic()
        seen = wait_for("moved row", lambda: [r for r in browser.site_rows()
                                              if r["serial"] == 71018 and r["address"] == "192.168.0.99"],
                        2 * EVERY + 3)
        delay = time.monotonic() - moved_at
        verdict("set-ip from another process moves the row within a round", code == 0 and seen and
                seen[0]["change"] == "moved from 192.168.0.48" and
                not [r for r in browser.site_rows() if r["address"] == "192.168.0.48"],
                "set-ip exit %d: %s %s" % (code, out, err), "after %.1f s: %s" % (delay, browser.site_rows()))

        # A plan with a swap: judged with no errors, applied, every row confirmed.
        plan = write_plan("swap.csv", ["serial,address,mask,gateway,room", "# a pair that swaps",
                                       "71000,192.168.0.31,255.255.255.0,,hall", "71001,192.168.0.30,255.255.255.0,,hall",
                                       "71002,192.168.0.80,/24,,\"store, east\"", "71003,192.168.0.81,/24,,yard"])
        before = len(commands_obeyed())
        judged = judge_and_apply(browser, plan)
        steps = browser.run("return [...document.querySelectorAll('#plan-steps li')].map(li => li.textContent)")
        verdict("the plan with a swap is judged with no errors, its ring through a scratch address",
                judged and judged.startswith("judged: no errors") and "1 ring" in judged and
                any("(scratch)" in s for s in steps) and len(steps) == 5,
                judged, steps, browser.text("plan-errors"))
        verdict("judging sends no command", len(commands_obeyed()) == before, commands_obeyed()[before:])
        browser.click("apply")
        if wait_for("in progress", lambda: apply_state(browser) in ("running", "cancelling", "done"), 10) != "done":
            browser.picture("serve-apply.png", "plan")
        wait_for("applied", lambda: apply_state(browser) == "done", 120)
        rows = browser.plan_rows()
        verdict("every row of the plan ends confirmed on the page",
                apply_state(browser) == "done" and [r["progress"] for r in rows] == ["confirmed"] * 4,
                rows, browser.text("apply-state"))
        verdict("the page saw each command go out: the ring's first tracker twice, the others once",
                [r["sent"] for r in rows] == [2, 1, 1, 1], rows)
        browser.picture("serve-plan.png", "plan")

        # The simulators obeyed exactly the plan's commands: the ring's first tracker twice.
        obeyed = [re.sub(r"^.*\] ", "", l) for l in commands_obeyed()[before:]]
        targets = sorted(re.match(r"static ([0-9.]+)/", l).group(1) for l in obeyed if l.startswith("static "))
        verdict("the simulators' logs hold the plan's five commands",
                len(obeyed) == 5 and len(targets) == 5 and
                {"192.168.0.30", "192.168.0.31", "192.168.0.80", "192.168.0.81"} <= set(targets), obeyed)
        code, out, _ = netrova("discover", "--csv", "--seconds", "1")
        places = set(tuple(l.split(",")[:2]) for l in out.splitlines()[1:])
        verdict("each tracker answers where the plan put it",
                {("71000", "192.168.0.31"), ("71001", "192.168.0.30"), ("71002", "192.168.0.80"),
                 ("71003", "192.168.0.81")} <= places, out)

        # The downloaded report is what apply --report writes for the same run:
        # back to where they were, then the same plan by the command line.
        href = browser.run("return document.getElementById('report-csv').getAttribute('href')")
        status, page_csv = server.request("GET", href, headers={"Origin": None, "Content-Type": None})
        status_json, page_json = server.request("GET", browser.run(
            "return document.getElementById('report-json').getAttribute('href')"), headers={"Origin": None})
        back = write_plan("back.csv", ["serial,address,mask,gateway", "71000,192.168.0.30,/24,", "71001,192.168.0.31,/24,",
                                       "71002,192.168.0.32,/24,", "71003,192.168.0.33,/24,"])
        # The sandbox host still holds the old addresses' hardware addresses,
        # which would count them as taken.
        subprocess.run(["ip", "neigh", "flush", "all"], check=False)
        code_back, _, err_back = netrova("apply", back)
        cli_report = os.path.join(LAN_DIR, "cli-report.csv")
        subprocess.run(["ip", "neigh", "flush", "all"], check=False)
        code_cli, out_cli, err_cli = netrova("apply", "--report", cli_report, plan)
        with open(cli_report, newline="") as f:
            cli_csv = f.read()
        verdict("the downloaded CSV report equals apply --report's for the same run",
                status == 200 and code_back == 0 and code_cli == 0 and page_csv == cli_csv,
                "page (%d):" % status, page_csv, "command line (exit %d, back %d %s):" % (code_cli, code_back, err_back),
                cli_csv, err_cli)
        verdict("the JSON report holds the same rows",
                status_json == 200 and isinstance(page_json, dict) and
                [(r["serial"], r["result"]) for r in page_json.get("rows", [])] ==
                [(71000, "confirmed"), (71001, "confirmed"), (71002, "confirmed"), (71003, "confirmed")], page_json)

        # A probe from a row, with the command line's words.
        browser.run("document.querySelector('#site-table tr[data-serial=\"71005\"] button.probe').click()")
        probed = wait_for("probe", lambda: browser.run(
            "return document.querySelector('#site-table tr[data-serial=\"71005\"] button.probe').textContent")
                          .startswith("answered"), 20)
        verdict("a row's probe answers in the command line's words", probed,
                browser.run("return document.querySelector('#site-table tr[data-serial=\"71005\"]').textContent"))

        # Set static and set DHCP from a row, with the command line's words.
        def set_from_row(serial, fill, button):
            browser.run("document.querySelector('#site-table tr[data-serial=\"%d\"] button.set').click()" % serial)
            for element_id, value in fill.items():
                browser.run("document.getElementById(arguments[0]).value = arguments[1]", element_id, value)
            browser.click(button)
            return wait_for("set", lambda: browser.text("one-result") not in ("", "sending…") and
                            browser.text("one-result"), 60)
        said = set_from_row(71005, {"one-address": "192.168.0.90", "one-mask": "255.255.255.0"}, "one-static")
        moved = wait_for("row", lambda: [r for r in browser.site_rows() if r["serial"] == 71005 and
                                         r["address"] == "192.168.0.90"], 2 * EVERY + 3)
        verdict("Set static from a row is confirmed and the row follows",
                said == "confirmed at 192.168.0.90" and moved, said, browser.site_rows())
        said = set_from_row(72001, {}, "one-dhcp")
        lease = re.match(r"^confirmed at (192\.168\.0\.1\d\d)$", said or "")
        code, out, _ = netrova("discover", "--csv", "--seconds", "1")
        verdict("Set DHCP from a row takes a lease, as set-dhcp says it",
                lease and ("72001," + lease.group(1)) in out, said, out)

        # Sorted by address as numbers (.100 after .99), by serial, and filtered.
        def key(address):
            return tuple(int(p) for p in address.split("."))
        by_address = [r["address"] for r in browser.site_rows()]
        browser.run("const s = document.getElementById('sort'); s.value = 'serial'; s.dispatchEvent(new Event('change'))")
        by_serial = [r["serial"] for r in browser.site_rows()]
        browser.run("const f = document.getElementById('filter'); f.value = '71012'; f.dispatchEvent(new Event('input'))")
        filtered = browser.site_rows()
        browser.run("const f = document.getElementById('filter'); f.value = ''; f.dispatchEvent(new Event('input'))")
        verdict("the table sorts by address as numbers, by serial, and filters",
                by_address == sorted(by_address, key=key) and any(key(a)[3] >= 100 for a in by_address) and
                by_serial == sorted(by_serial) and [r["serial"] for r in filtered] == [71012],
                by_address, by_serial, filtered)

        # A click on the map fills the plan's address cell last chosen.
        browser.run("document.querySelector('#plan-table tbody tr input[name=address]').focus()")
        browser.run("document.querySelector('#map-grid .cell[data-address=\"192.168.0.150\"]').click()")
        filled = browser.run("return document.querySelector('#plan-table tbody tr input[name=address]').value")
        verdict("a click on the map fills the plan's address cell", filled == "192.168.0.150", filled)

        # The survey as a plan: every tracker present where it is, with its network's mask.
        browser.click("plan-survey")
        wait_for("survey", lambda: browser.text("plan-state").startswith("20 rows read"), 30)
        rows = browser.run("return [...document.querySelectorAll('#plan-table tbody tr')].map(tr => "
                           "[tr.dataset.serial, ...[...tr.querySelectorAll('input')].map(i => i.value)].join(' '))")
        site = set("%d %s" % (r["serial"], r["address"]) for r in browser.site_rows())
        verdict("the survey starts a plan of the trackers where they are, with the mask of their network",
                len(rows) == 20 and all(r.endswith(" 255.255.255.0 ") and r.rsplit(" ", 2)[0] in site for r in rows),
                rows, site)
    finally:
        browser.quit()
        code = server.stop()
    verdict("Ctrl-C stops the server with exit 0", code == 0, "exit %s" % code)


def cancel_group():
    server = Server()
    browser = Browser()
    try:
        browser.driver.get(server.url)
        wait_for("20 rows", lambda: len(browser.site_rows()) == 20, 30)
        # A plan with errors: each on its cell, Apply stays off, nothing is sent.
        before = len(commands_obeyed())
        wrong = write_plan("wrong.csv", ["serial,address,mask,gateway", "71000,192.168.0.130,255.0.255.0,",
                                         "71001,192.168.0.131,/24,", "71002,192.168.0.131,/24,", "71003,192.168.0.20,/24,"])
        judged = judge_and_apply(browser, wrong)
        marked = browser.run("return [...document.querySelectorAll('#plan-table tbody tr')].map(tr => "
                             "[...tr.querySelectorAll('td.error')].map(td => td.className.split(' ')[0]).join(' '))")
        errors = browser.run("return [...document.querySelectorAll('#plan-errors li')].map(li => li.textContent)")
        verdict("a plan's errors are shown on their cells, and Apply stays off",
                judged and not judged.startswith("judged: no errors") and marked[0] == "mask" and "address" in marked[2]
                and marked[1] == "" and errors and browser.run("return document.getElementById('apply').disabled"),
                judged, marked, errors)
        verdict("judging a plan with errors sends no command", len(commands_obeyed()) == before,
                commands_obeyed()[before:])

        plan = write_plan("all.csv", ["serial,address,mask,gateway"] +
                          ["%d,192.168.0.%d,/24," % (71000 + i, 130 + i) for i in range(20)])
        browser.run("document.getElementById('plan-parallel').value = 1")
        before = len(commands_obeyed())
        judged = judge_and_apply(browser, plan)
        verdict("the plan of 20 moves is judged with no errors", judged and judged.startswith("judged: no errors"),
                judged, browser.text("plan-errors"))
        browser.click("apply")
        wait_for("a row done", lambda: re.search(r"applying: [1-9]\d* of 20", browser.text("apply-state")), 120)
        browser.click("cancel")
        wait_for("cancelling", lambda: apply_state(browser) in ("cancelling", "done"), 10)
        browser.picture("serve-cancel.png", "plan")
        wait_for("ended", lambda: apply_state(browser) == "done", 90)
        rows = browser.plan_rows()
        results = [r["progress"] for r in rows]
        status, report = server.request("GET", "/api/report.json?token=" + server.token, headers={"Origin": None})
        verdict("Cancel leaves rows not-attempted and the others ended",
                apply_state(browser) == "done" and "not-attempted" in results and "confirmed" in results and
                set(results) <= {"confirmed", "not-attempted"}, results, browser.text("apply-state"))
        obeyed = [re.sub(r"^.*\] ", "", l) for l in commands_obeyed()[before:]]
        targets = [re.match(r"static ([0-9.]+)/", l).group(1) for l in obeyed if l.startswith("static ")]
        rows = report.get("rows", []) if isinstance(report, dict) else []
        unsent = ["192.168.0.%d" % (130 + r["serial"] - 71000) for r in rows if r["result"] == "not-attempted"]
        sent_seen = sum(r["sent"] for r in browser.plan_rows())
        verdict("the page saw each command go out, and only those", sent_seen == len(obeyed),
                "seen %d, obeyed %d" % (sent_seen, len(obeyed)))
        verdict("no command went to a not-attempted row, and the report counts every command sent",
                rows and not set(unsent) & set(targets) and sum(r["sends"] for r in rows) == len(obeyed),
                "sent to: %s" % targets, "not attempted: %s" % unsent, report)

        # A stop while the rest is applied ends the plan as Cancel does, tells
        # the page, then stops the server: SIGTERM, and under Wine SIGINT (the
        # console's Ctrl-C; Wine ends a process at SIGTERM before it can act).
        browser.click("plan-judge")
        wait_for("judged", lambda: browser.text("plan-state").startswith("judged"), 60)
        before = len(commands_obeyed())
        browser.click("apply")
        wait_for("a row sent", lambda: len(commands_obeyed()) > before, 60)
        server.process.send_signal(signal.SIGINT if UNDER_WINE else signal.SIGTERM)
        wait_for("ended", lambda: apply_state(browser) == "done", 90)
        results = [r["progress"] for r in browser.plan_rows()]
        code = server.stop()
        verdict("a stop during apply ends the plan truthfully on the page, then the server with exit 130",
                code == 130 and "not-attempted" in results and "confirmed" in results and
                set(results) <= {"confirmed", "already", "not-attempted"}, "exit %s" % code, results)
    finally:
        browser.quit()
        server.stop()


def security_group():
    server = Server()
    try:
        before = len(commands_obeyed())
        move = {"serial": 71000, "address": "192.168.0.90", "mask": "/24"}
        other = "http://evil.example:%d" % server.port
        cases = [
            ("a cross-origin POST", dict(headers={"Origin": other}), 403),
            ("a POST without Origin", dict(headers={"Origin": None}), 403),
            ("a wrong Host (a rebound name)", dict(headers={"Host": "evil.example:%d" % server.port, "Origin": other}), 403),
            ("a POST without the token", dict(headers={"X-Netrova-Token": None}), 403),
            ("a POST with a wrong token", dict(headers={"X-Netrova-Token": "0" * len(server.token)}), 403),
            ("a body of 10 MB", dict(raw=b"{" + b" " * (10 * 1024 * 1024) + b"}"), 413),
            ("bad JSON", dict(raw=b'{"serial": 71000, "address": '), 400),
            ("a form instead of JSON", dict(headers={"Content-Type": "application/x-www-form-urlencoded"}), 415),
        ]
        for name, how, want in cases:
            status, answer = server.request("POST", "/api/set-ip", body=move, **how)
            ok = status == want and isinstance(answer, dict) and answer.get("status") == want and \
                answer.get("error") == "argument" and answer.get("reason")
            verdict("%s is refused with %d and a reason" % (name, want), ok, status, answer)
        status, answer = server.request("POST", "/api/set-ip", raw=b"[1,")
        verdict("bad JSON says where it is wrong", status == 400 and "parse error" in str(answer), answer)
        for path in ["/", "/api/survey.csv?token=" + server.token]:
            status, answer = server.request("GET", path, headers={"Host": "evil.example:%d" % server.port, "Origin": None})
            verdict("a GET of %s with a wrong Host is refused" % path.split("?")[0], status == 403, status, answer)
        status, answer = server.request("GET", "/api/survey.csv", headers={"Origin": None, "X-Netrova-Token": None})
        verdict("the API refuses a GET without the token", status == 403, status, answer)
        # The same request, as the page makes it, goes through: the refusals were the checks'.
        status, answer = server.request("POST", "/api/probe", body={"address": "192.168.0.30"})
        verdict("the page's own request passes the same checks", status == 200 and answer.get("reach") == "answered",
                status, answer)
        verdict("none of the refused requests sent a command", len(commands_obeyed()) == before,
                commands_obeyed()[before:])
    finally:
        code = server.stop()
    verdict("Ctrl-C stops the server with exit 0", code == 0, code)
    # The port is given back: nobody answers there, and a new server takes it.
    probe = socket.socket()
    refused = probe.connect_ex((server.address, server.port)) != 0
    probe.close()
    again = None
    try:
        again = Server_on(server.port)
        taken = again.port == server.port
    except SystemExit as e:
        taken = e
    finally:
        if again is not None:
            again.stop()
    verdict("the port is given back", refused and taken is True, "connect refused: %s" % refused, taken)

    # --open hands the address to the system's browser (here a stand-in that notes it).
    if not UNDER_WINE:
        folder = tempfile.mkdtemp(dir=LAN_DIR)
        noted = os.path.join(folder, "opened")
        with open(os.path.join(folder, "xdg-open"), "w") as stand_in:
            stand_in.write('#!/bin/sh\nprintf "%%s\\n" "$@" > %s\n' % noted)
        os.chmod(os.path.join(folder, "xdg-open"), 0o755)
        os.environ["PATH"] = folder + os.pathsep + os.environ["PATH"]
        opened = Server(0, "--open")
        os.environ["PATH"] = os.environ["PATH"].split(os.pathsep, 1)[1]
        opened.stop()
        said = open(noted).read().strip() if os.path.exists(noted) else ""
        verdict("--open gives the browser the printed address with its token", said == opened.url, said, opened.url)

    # Another address than loopback without --token: a token is made and printed.
    elsewhere = Server_at("192.168.0.20")
    status, _ = elsewhere.request("POST", "/api/probe", body={"address": "192.168.0.30"})
    loopback, _ = elsewhere.request("GET", "/", headers={"Host": "127.0.0.1:%d" % elsewhere.port, "Origin": None})
    elsewhere.stop()
    verdict("another address gets a generated token in the printed address, and only its own Host",
            elsewhere.address == "192.168.0.20" and len(elsewhere.token) == 32 and status == 200 and loopback == 403,
            elsewhere.url, status, loopback)

    # Every address without a token: no start.
    code, out, err = netrova("serve", "--listen", "0.0.0.0:%d" % server.port, timeout=60)
    verdict("--listen 0.0.0.0 without a token refuses to start", code == 2 and "--token" in err and "http" not in out,
            code, out, err)


{"page": page_group, "cancel": cancel_group, "security": security_group}[GROUP]()
# What the servers said on standard error: a sanitizer's report fails the run.
with open(os.path.join(LAN_DIR, "serve.err"), errors="replace") as said:
    reports = [line for line in said.read().splitlines() if re.search(r"Sanitizer|runtime error:", line)]
verdict("the servers ran without a sanitizer's report", not reports, *reports[:20])
sys.exit(1 if failures else 0)
