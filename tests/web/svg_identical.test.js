// The page's SVG is libdrw's: for every example, the WebAssembly module writes byte for byte what
// drwtool convert writes natively, at the default size and at the size of a window; and a file
// that is not a drawing fails with drwtool's own words.
//
// node svg_identical.test.js WEB_FOLDER DRWTOOL EXAMPLE.drw...
"use strict";

const assert = require("node:assert");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const test = require("node:test");

const [webFolder, drwtool, ...examples] = process.argv.slice(2);
const DrwDrawing = require(path.join(webFolder, "drawing.js"));
const createViewer = require(path.join(webFolder, "drwviewer.js"));

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "drw-web-svg-"));
test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));

// The module is started once, as the page's worker starts it, and opens every file in turn.
const started = createViewer({ wasmBinary: fs.readFileSync(path.join(webFolder, "drwviewer.wasm")) });

// drwtool run in the scratch folder on a copy of the file by its bare name, as the page names it.
function convert(name, bytes, options) {
  fs.writeFileSync(path.join(scratch, name), bytes);
  const out = name.replace(/\.drw$/i, "") + ".svg";
  const run = spawnSync(drwtool, ["convert", ...options, name, out], { cwd: scratch, encoding: "utf8" });
  const result = { status: run.status, stderr: run.stderr };
  if (run.status === 0) result.svg = fs.readFileSync(path.join(scratch, out), "utf8");
  fs.rmSync(path.join(scratch, out), { force: true });
  fs.rmSync(path.join(scratch, name), { force: true });
  return result;
}

// The first differing line, for a failure that says where.
function firstDifference(a, b) {
  const x = a.split("\n");
  const y = b.split("\n");
  for (let i = 0; i < Math.max(x.length, y.length); ++i)
    if (x[i] !== y[i]) return `line ${i + 1}:\n  web:    ${String(x[i]).slice(0, 300)}\n  native: ${String(y[i]).slice(0, 300)}`;
  return "none";
}

const sizes = [
  { label: "the default size", width: 0, height: 0, options: [] },
  { label: "a window of 917 x 613", width: 917, height: 613, options: ["--width", "917", "--height", "613", "--exact-size"] },
];

for (const example of examples) {
  const name = path.basename(example);
  const bytes = fs.readFileSync(example);
  for (const size of sizes) {
    test(`${name} at ${size.label}: the same bytes as drwtool convert`, async () => {
      const module = await started;
      const opened = DrwDrawing.open(module, name, bytes);
      assert.strictEqual(opened.status, 0, opened.message);
      const web = DrwDrawing.svg(module, size.width, size.height);
      assert.strictEqual(web.status, 0, web.message);
      const native = convert(name, bytes, size.options);
      assert.strictEqual(native.status, 0, native.stderr);
      assert.ok(web.svg === native.svg, `the SVGs differ at ${firstDifference(web.svg, native.svg)}`);
    });
  }
}

// Files that are not drawings: the module fails with the words drwtool prints.
const notDrawings = [
  { name: "cut-short.drw", bytes: () => fs.readFileSync(examples[0]).subarray(0, 40) },
  { name: "picture.drw", bytes: () => Buffer.from("89504e470d0a1a0a0000000d49484452", "hex") },
  { name: "empty.drw", bytes: () => Buffer.alloc(0) },
];
for (const file of notDrawings) {
  test(`${file.name}: refused with drwtool's message`, async () => {
    const module = await started;
    const bytes = file.bytes();
    const opened = DrwDrawing.open(module, file.name, bytes);
    assert.notStrictEqual(opened.status, 0);
    assert.ok(opened.message.length > 0, "no message");
    const native = convert(file.name, bytes, []);
    assert.notStrictEqual(native.status, 0);
    assert.ok(native.stderr.includes(opened.message), `drwtool said: ${native.stderr}\nthe page says: ${opened.message}`);
  });
}
