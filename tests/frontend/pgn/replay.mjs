// Reads a game saved by the console with chess.js and replays it: the moves as chess.js
// writes them must be the moves of the file, and the last position the one given.
// Usage: node replay.mjs FILE.pgn PLACEMENT RESULT   (PLACEMENT: first field of a FEN)
// Exit codes: 0 agreed, 1 a difference (printed), 77 chess.js is not installed.
import { readFileSync } from "node:fs";

let Chess;
try {
    ({ Chess } = await import("chess.js"));
} catch {
    console.log("SKIP: chess.js is missing; run npm install in tests/frontend/pgn");
    process.exit(77);
}

const [file, placement, result] = process.argv.slice(2);
const text = readFileSync(file, "utf8");
const problems = [];
const expect = (ok, what) => { if (!ok) problems.push(what); };

const chess = new Chess();
try {
    chess.loadPgn(text, { strict: true });
} catch (error) {
    console.log(`FAIL: ${file} is refused: ${error.message}\n${text}`);
    process.exit(1);
}

const headers = chess.getHeaders();
const roster = ["Event", "Site", "Date", "Round", "White", "Black", "Result"];
const tags = [...text.matchAll(/^\[(\w+) "/gm)].map((m) => m[1]);
expect(roster.every((tag, i) => tags[i] === tag), `Seven Tag Roster first, in order: ${tags}`);
expect(/^\d{4}\.\d\d\.\d\d$/.test(headers.Date), `a date: ${headers.Date}`);
expect([headers.White, headers.Black].includes("Vossik"), "Vossik is one of the players");
expect(headers.Result === result, `result ${headers.Result}, expected ${result}`);
if (headers.FEN !== undefined) expect(headers.SetUp === "1", "SetUp 1 beside the FEN");

// The moves once more by hand, from the FEN tag where there is one.
const movetext = text.slice(text.lastIndexOf("]") + 1);
const written = movetext.split(/\s+/).filter((w) => w && !/^\d+\.+$/.test(w));
expect(written.pop() === result, "the movetext ends with the result");
const replay = headers.FEN !== undefined ? new Chess(headers.FEN) : new Chess();
const sans = [];
for (const word of written) {
    try {
        sans.push(replay.move(word, { strict: true }).san);
    } catch {
        problems.push(`${word} does not replay after ${sans}`);
        break;
    }
}
expect(JSON.stringify(written) === JSON.stringify(sans),
       `moves as chess.js writes them:\n  file:     ${written}\n  chess.js: ${sans}`);
expect(JSON.stringify(chess.history()) === JSON.stringify(sans), "loadPgn read the same moves");
expect(replay.fen().split(" ")[0] === placement,
       `final position ${replay.fen().split(" ")[0]}, the engine showed ${placement}`);
if (result === "1-0" || result === "0-1") expect(replay.isCheckmate(), "a won game ends in mate");

if (problems.length) {
    for (const p of problems) console.log("FAIL:", p);
    console.log(text);
    process.exit(1);
}
console.log(`ok ${file}: ${sans.length} plies`);
