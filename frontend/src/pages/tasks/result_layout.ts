// The result table's columns and row heights, worked out from the rows' texts
// alone: a text is taken as so many characters of an average width, and
// wrapped the way the cells wrap it (at spaces and after path separators,
// inside a word only when the word is longer than the line). Nothing drawn is
// measured, so ten thousand rows cost a pass over their texts and no layout.

export interface ResultCells {
  source: string;
  targets: string[];
  message: string;
  // Lines the message takes at least (a failure's sentence over its text: 2).
  message_lines?: number;
}

export interface ResultLayout {
  // Pixels: serial, status, source, [target,] message.
  widths: number[];
  has_targets: boolean;
  row_height: (index: number) => number;
}

export const LINE_HEIGHT = 20;
const ROW_PADDING = 8;
const GAP = 8;
const STATUS_WIDTH = 20;
// Room at the end of a target's line for its reveal button, in characters.
const BUTTON_CHARS = 5;
// A path or message column is never narrower than this (or its need).
const MIN_TEXT_WIDTH = 128;
const PATH_SHARE = 0.25;
// Headers are drawn in a smaller type than the cells.
const HEADER_SCALE = 12 / 14;
const MAX_LINES = 12;

// A word (between spaces and "/") of this many characters or more cannot be
// expected to fit a line. One made of letters and digits alone (a digest) is
// broken anywhere, right where the line ends; one with "_", "-" or "." in it
// (a long file name) may also break after those. The cells draw them so.
export const LONG_WORD = 24;
const NAME_BREAKS = /[_.-]/;

export function is_digest_like(word: string): boolean {
  return word.length >= LONG_WORD && !NAME_BREAKS.test(word);
}

// The pieces a line may end after: each ends with a space or "/", or, inside
// a long file name, with "_", "-" or ".".
function pieces_of(text: string): string[] {
  const pieces: string[] = [];
  let carried = "";
  for (const found of text.match(/[^ /]*[ /]?/g) ?? [text]) {
    // A "/" that begins a path stays with the name after it.
    if (found === "/" && (pieces.length === 0 || pieces[pieces.length - 1].endsWith(" "))) {
      carried += found;
      continue;
    }
    const piece = carried + found;
    carried = "";
    if (piece === "") continue;
    const word = piece.replace(/[ /]$/, "");
    if (word.length >= LONG_WORD && NAME_BREAKS.test(word)) pieces.push(...(piece.match(/[^_.-]*(?:[_.-]|$)/g) ?? []));
    else pieces.push(piece);
  }
  if (carried) pieces.push(carried);
  return pieces.filter((piece) => piece !== "");
}

// Lines of `text` wrapped as the cells wrap it. A piece longer than the line
// is broken anywhere, on lines of its own; a digest goes on after what comes
// before it.
export function wrapped_lines(text: string, chars_per_line: number): number {
  if (text === "") return 0;
  const per_line = Math.max(1, Math.floor(chars_per_line));
  if (text.length <= per_line) return 1;
  let lines = 1;
  let used = 0;
  for (const piece of pieces_of(text)) {
    // A trailing space may hang past the line's end.
    const hanging = piece.endsWith(" ") ? 1 : 0;
    const visible = piece.length - hanging;
    if (is_digest_like(piece.replace(/[ /]$/, ""))) {
      const total = used + visible;
      const extra = Math.ceil(total / per_line) - 1;
      lines += extra;
      used = total - extra * per_line + hanging;
      continue;
    }
    if (used + visible <= per_line) {
      used += piece.length;
      continue;
    }
    if (used > 0) {
      lines += 1;
      used = 0;
    }
    if (visible > per_line) {
      lines += Math.ceil(visible / per_line) - 1;
      used = (visible % per_line || per_line) + hanging;
      continue;
    }
    used = piece.length;
  }
  return lines;
}

function longest(texts: string[]): number {
  let most = 0;
  for (const text of texts) if (text.length > most) most = text.length;
  return most;
}

// Widths for the texts from what each needs. Each path column first gets
// what it needs up to a quarter of the room (never less than a narrow
// least), the message then takes what it needs of the rest, the paths share
// what is left up to their needs (the narrowest need met first), and any
// room still over goes to the message.
function text_widths(needs: number[], room: number): number[] {
  const message = needs.length - 1;
  const path_floor = Math.max(MIN_TEXT_WIDTH, room * PATH_SHARE);
  const widths = needs.map((need, i) => Math.min(need, i === message ? MIN_TEXT_WIDTH : path_floor));
  const paths = widths.slice(0, message).reduce((a, b) => a + b, 0);
  widths[message] = Math.max(widths[message], Math.min(needs[message], room - paths));
  let left = room - paths - widths[message];
  const order = needs
    .map((need, i) => ({ need, i }))
    .slice(0, message)
    .sort((a, b) => a.need - b.need);
  order.forEach(({ need, i }, k) => {
    const share = left / (order.length - k);
    const extra = Math.max(0, Math.min(need - widths[i], share));
    widths[i] += extra;
    left -= extra;
  });
  if (left > 0) widths[message] += left;
  return widths.map((width) => Math.max(0, Math.floor(width)));
}

// `headers`: the five column headers' texts (serial, status, source, target,
// message); a column is never narrower than its header.
export function result_layout(
  cells: (index: number) => ResultCells,
  count: number,
  table_width: number,
  char_width: number,
  headers: string[] = [],
): ResultLayout {
  const all: ResultCells[] = [];
  for (let i = 0; i < count; i++) all.push(cells(i));
  const has_targets = all.some((row) => row.targets.length > 0);
  const px = (chars: number) => Math.ceil(chars * char_width) + 4;

  const header = (i: number) => px((headers[i]?.length ?? 0) * HEADER_SCALE);

  const serial = Math.max(px(String(count).length + 1), header(0));
  const status = Math.max(STATUS_WIDTH, header(1));
  const fixed = serial + status;
  const text_columns = has_targets ? 3 : 2;
  const room = Math.max(text_columns * 48, table_width - fixed - GAP * (text_columns + 1));
  const needs = [Math.max(header(2), px(longest(all.map((row) => row.source))))];
  if (has_targets) needs.push(Math.max(header(3), px(longest(all.flatMap((row) => row.targets)) + BUTTON_CHARS)));
  needs.push(Math.max(header(4), px(longest(all.map((row) => row.message)))));
  const texts = text_widths(needs, room);

  const per_line = texts.map((width) => Math.max(1, (width - 4) / char_width));
  const heights = all.map((row) => {
    let lines = Math.max(1, wrapped_lines(row.source, per_line[0]));
    if (has_targets) {
      let target_lines = 0;
      for (const target of row.targets)
        target_lines += Math.max(1, wrapped_lines(target + " ".repeat(BUTTON_CHARS), per_line[1]));
      lines = Math.max(lines, target_lines);
    }
    lines = Math.max(lines, wrapped_lines(row.message, per_line[per_line.length - 1]), row.message_lines ?? 0);
    return Math.min(lines, MAX_LINES) * LINE_HEIGHT + ROW_PADDING;
  });
  return {
    widths: [serial, status, ...texts],
    has_targets,
    row_height: (index) => heights[index] ?? LINE_HEIGHT + ROW_PADDING,
  };
}
