// The page of `netrova serve`: the live table from the server's events, the
// plan editor, apply and its cancel. Every verdict comes from the server;
// the page only shows it. Text from the network is set as text, never as HTML.
"use strict";

const token = new URLSearchParams(location.search).get("token") || sessionStorage.getItem("netrova-token") || "";
sessionStorage.setItem("netrova-token", token);

const $ = (id) => document.getElementById(id);
const site = new Map(); // "serial address" -> row from the server
let round = null;
let plan = null;        // {source, columns, rows: [{line, serial, address, mask, gateway, extra, ...}]}
let planEdited = false;
let applyState = {state: "idle"};

function cell(tr, text, cls) {
  const td = document.createElement("td");
  td.textContent = text === undefined || text === null ? "" : String(text);
  if (cls) td.className = cls;
  tr.appendChild(td);
  return td;
}

function addressKey(address) {
  return address.split(".").reduce((n, part) => n * 256 + Number(part), 0);
}

function localTime(stamp) {
  if (!stamp) return "";
  const t = new Date(stamp);
  return isNaN(t) ? stamp : t.toLocaleTimeString();
}

async function api(path, body) {
  const options = {headers: {"X-Netrova-Token": token}};
  if (body !== undefined) {
    options.method = "POST";
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  const text = await response.text();
  let value = null;
  try { value = JSON.parse(text); } catch (e) { value = {reason: text}; }
  if (!response.ok) throw new Error((value && value.reason) || response.statusText);
  return value;
}

// ---- The site table

function drawSummary() {
  let present = 0, gone = 0;
  for (const row of site.values()) row.gone ? gone++ : present++;
  let text = `${present} tracker${present === 1 ? "" : "s"}`;
  if (gone) text += `, ${gone} gone`;
  text += round && round.round ? `; round ${round.round} at ${localTime(round.time)}` : "; looking for trackers…";
  $("summary").textContent = text;
  const warning = round && round.warning;
  $("connection").hidden = !warning;
  $("connection").textContent = warning || "";
}

function drawSite() {
  const filter = $("filter").value.trim().toLowerCase();
  const by = $("sort").value;
  const rows = [...site.values()].filter((r) =>
    !filter || String(r.serial).includes(filter) || r.address.includes(filter) || (r.mac || "").toLowerCase().includes(filter));
  rows.sort((a, b) => {
    if (by === "serial") return a.serial - b.serial || addressKey(a.address) - addressKey(b.address);
    if (by === "mac") return (a.mac || "~").localeCompare(b.mac || "~") || addressKey(a.address) - addressKey(b.address);
    return addressKey(a.address) - addressKey(b.address) || a.serial - b.serial;
  });
  const body = document.createElement("tbody");
  for (const r of rows) {
    const tr = document.createElement("tr");
    tr.dataset.serial = r.serial;
    tr.dataset.address = r.address;
    tr.className = r.gone ? "gone" : r.change || "";
    cell(tr, r.serial, "serial");
    cell(tr, r.address, "address");
    cell(tr, r.mac, "mac");
    cell(tr, r.status, "num");
    cell(tr, localTime(r.since), "since");
    cell(tr, r.gone ? "gone" : r.change === "moved" ? `moved from ${r.previous}` : r.change || "", "change");
    const actions = cell(tr, "", "actions");
    if (!r.gone) {
      for (const [label, act] of [["Probe", probeRow], ["Set…", openOne]]) {
        const b = document.createElement("button");
        b.type = "button";
        b.textContent = label;
        b.className = label === "Probe" ? "probe" : "set";
        b.addEventListener("click", () => act(r, b));
        actions.appendChild(b);
      }
    }
    body.appendChild(tr);
  }
  $("site-table").replaceChild(body, $("site-table").tBodies[0]);
  drawSummary();
  drawMap();
}

function onChange(change) {
  // A moved tracker leaves its old row.
  if (change.event === "moved") site.delete(`${change.serial} ${change.previous}`);
  const row = Object.assign({}, change, {change: change.event});
  site.set(`${change.serial} ${change.address}`, row);
  if (plan && change.event !== "gone") notePlanSighting(change.serial, change.address);
}

async function probeRow(r, button) {
  button.disabled = true;
  button.textContent = "probing…";
  try {
    const probed = await api("/api/probe", {address: r.address});
    button.textContent = probed.reach + (probed.reach === "answered" ? ` ${probed.rttMs.toFixed(1)} ms` : "");
    button.title = probed.reason || "";
  } catch (e) {
    button.textContent = "probe failed";
    button.title = e.message;
  }
  button.disabled = false;
}

let oneRow = null;
function openOne(r) {
  oneRow = r;
  $("one").hidden = false;
  $("one-serial").textContent = r.serial;
  $("one-at").textContent = r.address;
  $("one-address").value = r.address;
  $("one-result").textContent = "";
}

async function setOne(dhcp) {
  if (!oneRow) return;
  const body = {serial: oneRow.serial, at: oneRow.address};
  if (!dhcp) Object.assign(body, {address: $("one-address").value.trim(), mask: $("one-mask").value.trim(), gateway: $("one-gateway").value.trim()});
  $("one-result").textContent = "sending…";
  try {
    const done = await api(dhcp ? "/api/set-dhcp" : "/api/set-ip", body);
    $("one-result").textContent = `${done.result}${done.address ? " at " + done.address : ""}${done.reason ? ": " + done.reason : ""}`;
    $("one-result").className = done.result === "confirmed" || done.result === "same-address" ? "good" : "bad";
  } catch (e) {
    $("one-result").textContent = e.message;
    $("one-result").className = "bad";
  }
}

// ---- The address map

let map = null;            // what /api/map says
let mapPage = 0;
let lastAddressInput = null; // the plan's address cell the map fills

function dotted(n) { return [24, 16, 8, 0].map((s) => (n >>> s) & 255).join("."); }

function mapNetwork() {
  if (!map || !map.networks.length) return null;
  return map.networks[Math.min(Number($("map-network").value) || 0, map.networks.length - 1)];
}

// The addresses of the page shown: a /24 at most.
function mapRange() {
  const net = mapNetwork();
  if (!net) return null;
  const size = 2 ** (32 - net.prefix);
  const pageSize = Math.min(256, size);
  const pages = size / pageSize;
  mapPage = Math.max(0, Math.min(mapPage, pages - 1));
  const low = addressKey(net.network);
  return {net, low, size, first: low + mapPage * pageSize, count: pageSize, pages};
}

function describeCell(n, range) {
  const address = dotted(n);
  const tracker = [...site.values()].find((r) => !r.gone && r.address === address);
  if (map.networks.some((net) => net.address === address)) return ["self", "this host", "host"];
  if (map.gateways.includes(address)) return ["gateway", "the gateway", "gw"];
  if (tracker) return ["tracker", `tracker ${tracker.serial}`, String(tracker.serial)];
  const neighbour = map.neighbours.find((e) => e.address === address);
  if (neighbour) return ["host", `another host (answered ARP: ${neighbour.mac})`, "ARP"];
  if (map.probed[address] === "answered") return ["host", "another host (answered ping)", "ping"];
  if (range.size > 2 && (n === range.low || n === range.low + range.size - 1))
    return ["edge", n === range.low ? "the network's address" : "the broadcast address", ""];
  const probed = map.probed[address];
  return ["free", probed ? `free (the probe: ${probed})` : "free (nothing seen there)", ""];
}

function drawMap() {
  const select = $("map-network");
  if (map && select.options.length !== map.networks.length) {
    select.replaceChildren(...map.networks.map((net, i) => {
      const option = document.createElement("option");
      option.value = i;
      option.textContent = `${net.network}/${net.prefix} (${net.interface})`;
      return option;
    }));
  }
  const range = mapRange();
  const grid = $("map-grid");
  grid.replaceChildren();
  if (!range) return;
  $("map-page").textContent = `${dotted(range.first)} – ${dotted(range.first + range.count - 1)}` +
    (range.pages > 1 ? ` (page ${mapPage + 1} of ${range.pages})` : "");
  for (let n = range.first; n < range.first + range.count; n++) {
    const [kind, words, label] = describeCell(n, range);
    const div = document.createElement("div");
    div.className = `cell ${kind}`;
    div.dataset.address = dotted(n);
    div.title = `${dotted(n)}: ${words}`;
    div.textContent = `.${n & 255}\n${label}`;
    if (kind !== "edge") div.addEventListener("click", () => fillFromMap(dotted(n)));
    grid.appendChild(div);
  }
}

function fillFromMap(address) {
  if (!lastAddressInput || !document.body.contains(lastAddressInput)) {
    $("map-state").textContent = "choose an address cell of the plan first";
    return;
  }
  lastAddressInput.value = address;
  lastAddressInput.dispatchEvent(new Event("change"));
  $("map-state").textContent = `${address} put into the plan`;
}

async function loadMap() {
  try {
    map = await api("/api/map");
    drawMap();
  } catch (e) {
    $("map-state").textContent = e.message;
  }
}

async function probeMap() {
  const range = mapRange();
  if (!range) return;
  $("map-probe").disabled = true;
  $("map-state").textContent = "probing…";
  try {
    map = await api("/api/map/probe", {first: dotted(range.first), count: range.count});
    $("map-state").textContent = "probed";
    drawMap();
  } catch (e) {
    $("map-state").textContent = e.message;
  }
  $("map-probe").disabled = false;
}

// ---- The plan

function csvField(text) {
  text = String(text === undefined || text === null ? "" : text);
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

// The plan as CSV: as uploaded while nothing was edited, else written out again.
function planCsv() {
  if (!planEdited && plan.source !== undefined) return plan.source;
  const lines = [["serial", "address", "mask", "gateway", ...plan.columns].map(csvField).join(",")];
  for (const r of plan.rows) lines.push([r.serial, r.address, r.mask, r.gateway, ...(r.extra || [])].map(csvField).join(","));
  return lines.join("\r\n") + "\r\n";
}

function drawPlan() {
  const body = document.createElement("tbody");
  plan.rows.forEach((r, i) => {
    const tr = document.createElement("tr");
    tr.dataset.line = r.line;
    tr.dataset.serial = r.serial;
    tr.dataset.sent = r.sent || 0;
    cell(tr, r.line, "num");
    cell(tr, r.serial, "serial");
    for (const field of ["address", "mask", "gateway"]) {
      const td = cell(tr, "", field);
      const input = document.createElement("input");
      input.value = r[field] || "";
      input.name = field;
      if (field === "address") input.addEventListener("focus", () => { lastAddressInput = input; });
      input.addEventListener("change", () => {
        r[field] = input.value.trim();
        planEdited = true;
        plan.rows.forEach((row, n) => { row.line = n + 2; }); // as the plan is written out again
        clearJudgement();
      });
      td.appendChild(input);
      if (r.errorField === field || (r.readerErrors || []).some((e) => e.field === field)) {
        td.classList.add("error");
        td.title = r.reason || (r.readerErrors || []).map((e) => e.what).join("; ");
      }
    }
    if (r.errorField === "serial") tr.cells[1].classList.add("error");
    cell(tr, r.from, "address");
    cell(tr, r.progress || r.judged || "", "progress");
    cell(tr, r.reason || "", "reason");
    body.appendChild(tr);
  });
  $("plan-table").replaceChild(body, $("plan-table").tBodies[0]);
}

function clearJudgement() {
  for (const r of plan.rows) Object.assign(r, {judged: "", reason: "", errorField: "", readerErrors: [], progress: ""});
  $("plan-errors").replaceChildren();
  $("plan-steps").replaceChildren();
  $("apply").disabled = true;
  $("plan-judge").disabled = false;
  $("plan-state").textContent = "edited: judge the plan again";
}

function showErrors(errors) {
  const list = $("plan-errors");
  list.replaceChildren();
  for (const e of errors) {
    const li = document.createElement("li");
    li.textContent = e.text || e;
    list.appendChild(li);
  }
}

function takePlan(read, source) {
  plan = {source, columns: read.columns || [], rows: read.rows};
  planEdited = false;
  const byLine = new Map();
  for (const e of read.errors) (byLine.get(e.line) || byLine.set(e.line, []).get(e.line)).push(e);
  for (const r of plan.rows) r.readerErrors = byLine.get(r.line) || [];
  showErrors(read.errors);
  $("plan-steps").replaceChildren();
  $("plan-judge").disabled = false;
  $("apply").disabled = true;
  $("plan-state").textContent = `${plan.rows.length} rows read${read.errors.length ? `, ${read.errors.length} errors` : ""}; judge it before applying`;
  drawPlan();
}

async function readPlan(source) {
  try {
    takePlan(await api("/api/plan/read", {csv: source}), source);
  } catch (e) {
    $("plan-state").textContent = e.message;
  }
}

async function judgePlan() {
  $("plan-judge").disabled = true;
  $("plan-state").textContent = "judging (nothing is sent)…";
  try {
    const judged = await api("/api/plan/judge", {csv: planCsv(), parallel: Number($("plan-parallel").value)});
    const source = plan.source;
    takePlan(judged, planEdited ? undefined : source);
    judged.rows.forEach((r, i) => Object.assign(plan.rows[i], r));
    const errors = judged.errors.slice();
    for (const r of judged.rows) if (r.planError) errors.push({text: `line ${r.line}: ${r.reason}`});
    if (judged.reason) errors.push({text: judged.reason});
    showErrors(errors);
    const steps = $("plan-steps");
    steps.replaceChildren();
    for (const s of judged.steps) {
      const li = document.createElement("li");
      li.textContent = `serial ${s.serial}: ${s.from} → ${s.to}${s.scratch ? " (scratch)" : ""}${s.after ? `, after step ${s.after}` : ""}`;
      steps.appendChild(li);
    }
    const good = judged.end === "done" && errors.length === 0;
    let text = good ? "judged: no errors" : `judged: ${judged.end}${errors.length ? `, ${errors.length} errors` : ""}`;
    if (judged.rings) text += `; ${judged.rings} ring${judged.rings === 1 ? "" : "s"} through the scratch address ${judged.scratch}`;
    $("plan-state").textContent = text;
    $("plan-state").className = good ? "good" : "bad";
    $("apply").disabled = !good || applyState.state === "running";
    drawPlan();
  } catch (e) {
    $("plan-state").textContent = e.message;
  }
  $("plan-judge").disabled = false;
}

async function applyPlan() {
  $("apply").disabled = true;
  for (const r of plan.rows) Object.assign(r, {progress: "waiting", reason: "", sent: 0});
  drawPlan();
  try {
    await api("/api/apply", {csv: planCsv(), parallel: Number($("plan-parallel").value)});
  } catch (e) {
    $("apply-state").textContent = e.message;
    $("apply").disabled = false;
  }
}

// A tracker of the running plan seen where the plan puts it: the core's
// confirmation comes at the row's end.
function notePlanSighting(serial, address) {
  if (applyState.state !== "running" && applyState.state !== "cancelling") return;
  const r = plan.rows.find((row) => row.serial === serial);
  if (r && r.address === address && (r.progress === "waiting" || r.progress === "sent")) {
    r.progress = "seen at its address";
    drawPlan();
  }
}

function onApply(state) {
  applyState = state;
  const running = state.state === "running" || state.state === "cancelling";
  $("cancel").disabled = state.state !== "running";
  $("apply").disabled = running || !plan;
  let text = "";
  if (running) text = `${state.state === "cancelling" ? "cancelling: no new command; the sent ones are watched" : "applying"}: ${state.done} of ${state.total} rows done`;
  if (state.state === "done") text = `applied: ${state.end}${state.reason ? ": " + state.reason : ""}`;
  $("apply-state").textContent = text;
  $("apply-state").dataset.state = state.state;
  if (state.state === "done" && state.rows && plan) {
    for (const done of state.rows) {
      const r = plan.rows.find((row) => row.line === done.line && row.serial === done.serial);
      if (r) Object.assign(r, {progress: done.result, reason: done.reason, from: done.from});
    }
    drawPlan();
  }
}

// A command of the running plan went out.
function onSent(step) {
  if (!plan) return;
  const r = plan.rows.find((row) => row.line === step.line && row.serial === step.serial);
  if (!r) return;
  r.sent = (r.sent || 0) + 1;
  r.progress = step.scratch ? "sent to the scratch address" : "sent";
  drawPlan();
}

// ---- The live feed

function connect() {
  const events = new EventSource(`/api/events?token=${encodeURIComponent(token)}`);
  events.addEventListener("table", (e) => {
    site.clear();
    for (const r of JSON.parse(e.data).rows) site.set(`${r.serial} ${r.address}`, r);
    drawSite();
  });
  events.addEventListener("change", (e) => {
    onChange(JSON.parse(e.data));
    drawSite();
  });
  events.addEventListener("round", (e) => {
    round = JSON.parse(e.data);
    drawSummary();
    loadMap();
  });
  events.addEventListener("apply", (e) => onApply(JSON.parse(e.data)));
  events.addEventListener("apply-sent", (e) => onSent(JSON.parse(e.data)));
  events.onerror = () => {
    $("connection").hidden = false;
    $("connection").textContent = "the connection to netrova serve is lost; trying again…";
  };
  events.onopen = () => { $("connection").hidden = true; };
}

document.addEventListener("DOMContentLoaded", () => {
  $("filter").addEventListener("input", drawSite);
  $("sort").addEventListener("change", drawSite);
  $("one-static").addEventListener("click", () => setOne(false));
  $("one-dhcp").addEventListener("click", () => setOne(true));
  $("one-close").addEventListener("click", () => { $("one").hidden = true; });
  $("plan-survey").addEventListener("click", async () => {
    const response = await fetch(`/api/survey.csv?token=${encodeURIComponent(token)}`);
    const text = await response.text();
    await readPlan(text);
    planEdited = true; // the survey is a template: its addresses are to be edited
  });
  $("plan-file").addEventListener("change", () => {
    const file = $("plan-file").files[0];
    if (!file) return;
    const reader = new FileReader();
    reader.onload = () => readPlan(reader.result);
    reader.readAsText(file);
  });
  $("plan-judge").addEventListener("click", judgePlan);
  $("map-network").addEventListener("change", () => { mapPage = 0; drawMap(); });
  $("map-prev").addEventListener("click", () => { mapPage--; drawMap(); });
  $("map-next").addEventListener("click", () => { mapPage++; drawMap(); });
  $("map-probe").addEventListener("click", probeMap);
  $("apply").addEventListener("click", applyPlan);
  $("cancel").addEventListener("click", () => api("/api/apply/cancel", {}).catch((e) => { $("apply-state").textContent = e.message; }));
  $("report-csv").href = `/api/report.csv?token=${encodeURIComponent(token)}`;
  $("report-json").href = `/api/report.json?token=${encodeURIComponent(token)}`;
  connect();
});
