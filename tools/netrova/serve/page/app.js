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
    cell(tr, r.line, "num");
    cell(tr, r.serial, "serial");
    for (const field of ["address", "mask", "gateway"]) {
      const td = cell(tr, "", field);
      const input = document.createElement("input");
      input.value = r[field] || "";
      input.name = field;
      input.addEventListener("change", () => {
        r[field] = input.value.trim();
        planEdited = true;
        r.line = i + 2;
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
  for (const r of plan.rows) Object.assign(r, {progress: "waiting", reason: ""});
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
  if (r && r.address === address && r.progress === "waiting") {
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
  });
  events.addEventListener("apply", (e) => onApply(JSON.parse(e.data)));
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
  $("apply").addEventListener("click", applyPlan);
  $("cancel").addEventListener("click", () => api("/api/apply/cancel", {}).catch((e) => { $("apply-state").textContent = e.message; }));
  $("report-csv").href = `/api/report.csv?token=${encodeURIComponent(token)}`;
  $("report-json").href = `/api/report.json?token=${encodeURIComponent(token)}`;
  connect();
});
