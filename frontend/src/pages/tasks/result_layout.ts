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
const BUTTON_CHARS = 3;
// A path or message column never narrower than this while the message takes
// what it needs; the message keeps its digest on one or two lines.
const MIN_TEXT_WIDTH = 128;
const MAX_LINES = 12;

// A run of this many characters without a space or "/" (a digest, say) is
// broken anywhere, right where the line ends: it starts on the line it
// follows instead of leaving that line short. The cells draw such runs the
// same way.
export const LONG_WORD = 24;

// Break opportunities: after a space and after "/". A shorter word longer
// than the line is broken anywhere, on a line of its own.
export function wrapped_lines(text: string, chars_per_line: number): number {
  if (text === "") return 0;
  const per_line = Math.max(1, Math.floor(chars_per_line));
  const pieces = text.match(/[^ /]*[ /]?/g) ?? [text];
  let lines = 1;
  let used = 0;
  for (const piece of pieces) {
    if (piece === "") continue;
    // A trailing space may hang past the line's end.
    const hanging = piece.endsWith(" ") ? 1 : 0;
    const visible = piece.length - hanging;
    const word = piece.endsWith("/") ? visible - 1 : visible;
    if (word >= LONG_WORD) {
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

// Widths for the three texts from what each needs: the message first (up to
// all that the others leave at their least), then the paths share the rest,
// a column never wider than its longest text; what is left over goes to the
// message.
function text_widths(needs: number[], room: number): number[] {
  const message = needs.length - 1;
  const floors = needs.map((need) => Math.min(need, MIN_TEXT_WIDTH));
  const widths = [...floors];
  const others = floors.slice(0, message).reduce((a, b) => a + b, 0);
  widths[message] = Math.max(floors[message], Math.min(needs[message], room - others));
  let left = room - others - widths[message];
  // Water-filling of the paths: the narrowest need is met first.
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

export function result_layout(
  cells: (index: number) => ResultCells,
  count: number,
  table_width: number,
  char_width: number,
): ResultLayout {
  const all: ResultCells[] = [];
  for (let i = 0; i < count; i++) all.push(cells(i));
  const has_targets = all.some((row) => row.targets.length > 0);
  const px = (chars: number) => Math.ceil(chars * char_width) + 4;

  const serial = px(String(count).length + 1);
  const fixed = serial + STATUS_WIDTH;
  const text_columns = has_targets ? 3 : 2;
  const room = Math.max(text_columns * 48, table_width - fixed - GAP * (text_columns + 1));
  const needs = [px(longest(all.map((row) => row.source)))];
  if (has_targets) needs.push(px(longest(all.flatMap((row) => row.targets)) + BUTTON_CHARS));
  needs.push(px(longest(all.map((row) => row.message))));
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
    widths: [serial, STATUS_WIDTH, ...texts],
    has_targets,
    row_height: (index) => heights[index] ?? LINE_HEIGHT + ROW_PADDING,
  };
}
