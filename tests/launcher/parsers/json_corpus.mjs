// Writes random valid JSON documents and, for each, how Node's JSON.parse
// reads it, for the launcher's JSON reader to be compared with.
//
//   node json_corpus.mjs OUT_FILE [COUNT] [SEED]
//
// Each record is two lines: the document's UTF-8 bytes in hexadecimal, and
// the parsed value in a canonical form that both sides can write exactly:
//   n  t  f            null, true, false
//   d<16 hex>          a number as its IEEE-754 bits
//   s<hex>;            a string as its UTF-8 bytes
//   [a,b]  {k:v,k:v}   arrays and objects in document order
// Object keys never look like integers (JavaScript would reorder them) and
// never repeat in one object (JavaScript keeps only the last).
import { writeFileSync } from "node:fs";

const [, , out, countText = "1500", seedText = "20260807"] = process.argv;
let seed = Number(seedText) >>> 0;
function random() {  // mulberry32
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (list) => list[Math.floor(random() * list.length)];
const int = (n) => Math.floor(random() * n);

function blanks() {
  let text = "";
  while (random() < 0.3) text += pick([" ", "\t", "\r", "\n"]);
  return text;
}

const hex4 = (unit) => unit.toString(16).padStart(4, "0");
function stringText() {
  let text = '"';
  const length = int(12);
  for (let i = 0; i < length; i++) {
    const kind = int(10);
    if (kind < 4) text += pick("abcxyzABC019 _-.:/".split(""));
    else if (kind === 4) text += pick(['\\"', "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t"]);
    else if (kind === 5) text += pick(["é", "ß", "中", "😀", "Ω"]);  // raw UTF-8
    else if (kind === 6) {
      const unit = pick([0x01, 0x1f, 0x7f, 0xe9, 0x4e2d, 0xffff, 0xd7ff, 0xe000]);
      text += "\\u" + (random() < 0.5 ? hex4(unit) : hex4(unit).toUpperCase());
    } else if (kind === 7) {
      const point = 0x10000 + int(0x100000);
      const high = 0xd800 + ((point - 0x10000) >> 10), low = 0xdc00 + ((point - 0x10000) & 0x3ff);
      text += "\\u" + hex4(high) + "\\u" + hex4(low);
    } else text += pick(["q", "r", "s"]);
  }
  return text + '"';
}

function digits(n, leadingNonZero) {
  let text = leadingNonZero ? String(1 + int(9)) : "";
  while (text.length < n) text += String(int(10));
  return text;
}
function numberText() {
  let text = random() < 0.3 ? "-" : "";
  text += random() < 0.15 ? "0" : digits(1 + int(random() < 0.2 ? 25 : 6), true);
  if (random() < 0.4) text += "." + digits(1 + int(random() < 0.2 ? 25 : 5), false);
  if (random() < 0.3) text += pick(["e", "E"]) + pick(["", "+", "-"]) + String(int(random() < 0.2 ? 330 : 20));
  return text;
}

function valueText(depth) {
  const kind = depth >= 6 ? int(4) : int(6);
  if (kind === 0) return pick(["null", "true", "false"]);
  if (kind === 1) return numberText();
  if (kind === 2 || kind === 3) return stringText();
  const count = int(5);
  const parts = [];
  if (kind === 4) {
    for (let i = 0; i < count; i++) parts.push(blanks() + valueText(depth + 1) + blanks());
    return "[" + (parts.length ? parts.join(",") : blanks()) + "]";
  }
  const keys = new Set();
  for (let i = 0; i < count; i++) {
    let key;
    do key = stringText().replace(/^"/, '"k'); while (keys.has(key));
    keys.add(key);
    parts.push(blanks() + key + blanks() + ":" + blanks() + valueText(depth + 1) + blanks());
  }
  return "{" + (parts.length ? parts.join(",") : blanks()) + "}";
}

function canonical(value) {
  if (value === null) return "n";
  if (value === true) return "t";
  if (value === false) return "f";
  if (typeof value === "number") {
    const view = new DataView(new ArrayBuffer(8));
    view.setFloat64(0, value);
    return "d" + view.getBigUint64(0).toString(16).padStart(16, "0");
  }
  if (typeof value === "string") return "s" + Buffer.from(value, "utf8").toString("hex") + ";";
  if (Array.isArray(value)) return "[" + value.map(canonical).join(",") + "]";
  return "{" + Object.keys(value).map((k) => canonical(k) + ":" + canonical(value[k])).join(",") + "}";
}

const documents = [
  "[]", "{}", " 0 ", "-0", "1e308", "5e-324", "2.2250738585072014e-308", "0.1", "123456789012345678901234567890",
  "9007199254740993", "1.7976931348623157e308", "4.9406564584124654e-324", '"\\ud83d\\ude00"', '"\\u00e9\\u4E2D"',
  "[".repeat(41) + "]".repeat(41),  // 40 levels below the root: the deepest accepted
];
for (let i = 0; i < Number(countText); i++) documents.push(blanks() + valueText(0) + blanks());
let text = "";
for (const doc of documents) text += Buffer.from(doc, "utf8").toString("hex") + "\n" + canonical(JSON.parse(doc)) + "\n";
writeFileSync(out, text);
