// The page driven in Debian's chromium by playwright-core (see browser_test.sh).
"use strict";
const { chromium } = require("playwright-core");
const { execFileSync } = require("child_process");

const url = process.env.ZV_URL;
const base = url.replace(/#.*$/, "");
const token = url.replace(/^.*#t=/, "");
const workers = process.env.ZV_WORKERS.split(" ").map((w) => w.split(":").map(Number));
const as = process.env.ZV_SQL_AS ? process.env.ZV_SQL_AS.split(" ") : [];

function sql(file, statement) {
  const args = ["sql", `${process.env.ZV_DATA}/${file}`, statement, "--account", process.env.ZV_ACCOUNT,
                "--password", process.env.ZV_PASSWORD];
  const out = as.length ? execFileSync(as[0], [...as.slice(1), process.env.ZV_DB, ...args])
                        : execFileSync(process.env.ZV_DB, args);
  return out.toString().trim().split("\n").slice(1).map((l) => l.split("\t"));
}
async function room() {
  const r = await fetch(base + "api/room", { headers: { Authorization: "Bearer " + token } });
  if (!r.ok) throw new Error("room: " + r.status);
  return (await r.json()).attempts;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, seconds, check) {
  const t0 = Date.now();
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() - t0 > seconds * 1000) throw new Error("not within " + seconds + " s: " + what);
    await sleep(250);
  }
}
function fail(message) {
  console.error("FAIL: " + message);
  process.exit(1);
}

(async () => {
  const root = process.getuid && process.getuid() === 0;
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true,
                                          args: root ? ["--no-sandbox"] : [] });
  const page = await browser.newPage();
  page.on("pageerror", (e) => fail("page error: " + e.message));
  await page.goto(url);
  if ((await page.evaluate(() => location.hash)) !== "") fail("the token stays in the address bar");

  // The four workstations, each on its question.
  const byComputer = {};
  await until("four running rows", 60, async () => {
    const n = await page.locator('#rows tr[data-state="running"]').count();
    if (n < 4) return false;
    for (const a of await room()) byComputer[a.workstation] = a;
    return workers.every(([u]) => byComputer["РМ-" + u] && byComputer["РМ-" + u].question !== null);
  });
  await until("the rows show the question each workstation shows", 30, async () => {
    const shown = new Map(sql("otveti.mdb", "select oprosid, shown from zorvet_attempt").map((r) => [Number(r[0]), r[1]]));
    for (const [u] of workers) {
      const a = byComputer["РМ-" + u];
      const text = await page.locator(`#rows tr[data-attempt="${a.attempt}"] td.question`).textContent();
      if (text !== `вопрос ${shown.get(a.attempt)} из ${a.questions}`) return false;
    }
    return true;
  });
  // Each button is named with its examinee.
  for (const [u] of workers) {
    const a = byComputer["РМ-" + u];
    for (const name of ["Продлить время: ", "Завершить тест: "])
      if ((await page.getByRole("button", { name: name + a.examinee }).count()) !== 1) fail("no button " + name + a.examinee);
  }
  const [killed, extended, ended] = workers.map(([u, pid]) => ({ pid, a: byComputer["РМ-" + u] }));

  // A workstation killed: its row turns «нет связи» after 30 s of the console's clock.
  process.kill(killed.pid, "SIGKILL");
  const t0 = Date.now();
  const row = page.locator(`#rows tr[data-attempt="${killed.a.attempt}"]`);
  await until("the killed workstation's row says «нет связи»", 120, async () =>
    (await row.getAttribute("data-state")) === "stalled" &&
    /нет связи \d+ с/.test(await row.locator("td.state").textContent()));
  const stalled = (await room()).find((x) => x.attempt === killed.a.attempt);
  if (stalled.state !== "stalled" || stalled.since < 30) fail("since " + stalled.since);
  console.log(`«нет связи» after ${((Date.now() - t0) / 1000).toFixed(1)} s (since ${stalled.since} s)`);
  if ((await page.locator("#rows tr").first().getAttribute("data-attempt")) !== String(killed.a.attempt))
    fail("the stalled row is not first");
  await page.getByRole("button", { name: "Освободить рабочее место: " + killed.a.examinee }).click();
  await until("released", 10, async () => (await row.getAttribute("data-state")) === "unheld");

  // Extended by 10 minutes: the workstation's limit grows by exactly 600 s at its next renewal.
  const limit = () => {
    const r = sql("otveti.mdb", `select seconds, timeleft from zorvet_attempt where oprosid=${extended.a.attempt}`)[0];
    return Number(r[0]) + Number(r[1]);
  };
  const before = limit();
  await page.getByRole("button", { name: "Продлить время: " + extended.a.examinee }).click();
  await page.getByLabel("Минуты").fill("10");
  await page.getByRole("button", { name: "Продлить", exact: true }).click();
  await until("extra_seconds 600", 10, async () =>
    (await room()).find((x) => x.attempt === extended.a.attempt).extra_seconds === 600);
  await until("the record's limit grown by 600", 30, async () => limit() === before + 600);
  const extra = await page.locator(`#rows tr[data-attempt="${extended.a.attempt}"] td.extra`).textContent();
  if (extra !== "+10 мин.") fail("extra shown as " + extra);

  // Ended, asked again naming the examinee: the workstation ends and scores it at its next renewal.
  await page.getByRole("button", { name: "Завершить тест: " + ended.a.examinee }).click();
  const question = await page.locator("#dendwho").textContent();
  if (!question.includes(ended.a.examinee)) fail("the question does not name the examinee: " + question);
  await page.getByRole("button", { name: "Завершить", exact: true }).click();
  await until("the ended row", 30, async () =>
    (await page.locator(`#rows tr[data-attempt="${ended.a.attempt}"]`).getAttribute("data-state")) === "ended");
  const scored = sql("test32.mdb", `select prerivan, nvopr, npravil, ocenka from oprosi where oprosid=${ended.a.attempt}`)[0];
  if (scored[0] !== "2" || scored[1] === "" || scored[3] === "") fail("not scored: " + scored.join(" "));
  console.log("ended and scored: " + scored.join(" "));
  // The chosen test's statistics, in the page's frame; nothing the browser complains about meanwhile.
  const complaints = [];
  page.on("console", (m) => { if (m.type() === "error") complaints.push(m.text()); });
  await page.locator("#ftest").selectOption(ended.a.test);
  await page.getByRole("button", { name: "Статистика теста" }).click();
  await until("the statistics report", 20, async () =>
    (await page.frameLocator("#statsframe").locator("body").textContent()).includes(ended.a.test));
  // Its two charts drawn: ten bands of totals, and one bar of facility and one of efficiency for
  // each question of its table.
  const frame = page.frameLocator("#statsframe");
  const questions = await frame.locator("tr.question-row").count();
  const charts = {
    svg: await frame.locator("svg").count(),
    bands: await frame.locator("svg.histogram rect.bar.band").count(),
    facility: await frame.locator("svg.questions rect.bar.facility").count(),
    efficiency: await frame.locator("svg.questions rect.bar.efficiency").count(),
  };
  if (questions < 1 || charts.svg !== 2 || charts.bands !== 10 || charts.facility !== questions ||
      charts.efficiency !== questions)
    fail("the report's charts: " + JSON.stringify(charts) + " for " + questions + " questions");
  const drawn = await frame.locator("svg.questions").boundingBox();
  if (!drawn || drawn.width < 200 || drawn.height < 80) fail("the questions' chart is not drawn: " + JSON.stringify(drawn));
  if (complaints.length) fail("the browser's console: " + complaints.join(" | "));
  console.log("statistics of «" + ended.a.test + "» shown: " + questions + " questions, their bars drawn");
  await browser.close();
})().catch((e) => fail(e.stack || String(e)));
