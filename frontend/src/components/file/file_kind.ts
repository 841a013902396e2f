// Which picture stands for a path. The first list that holds the extension
// decides, so "html" reads as rich text rather than source code.
export type FileKind =
  | "folder"
  | "image"
  | "font"
  | "video"
  | "audio"
  | "text"
  | "rich_text"
  | "structured"
  | "word"
  | "presentation"
  | "spreadsheet"
  | "pdf"
  | "ebook"
  | "code"
  | "archive"
  | "generic";

const LISTS: [FileKind, string[]][] = [
  ["image", ["jpg", "jpeg", "png", "gif", "bmp", "ico", "svg", "webp", "tiff", "tif", "heic", "heif", "avif"]],
  ["font", ["ttf", "otf", "woff", "woff2", "eot"]],
  ["video", ["mp4", "mov", "webm", "mkv", "avi", "flv"]],
  ["audio", ["mp3", "m4a", "wav", "flac", "ape", "ogg"]],
  ["text", ["txt", "log", "ini", "cfg", "conf", "env"]],
  ["rich_text", ["markdown", "md", "html", "htm"]],
  ["structured", ["json", "xml", "yaml", "yml", "toml"]],
  ["word", ["doc", "docx", "rtx"]],
  ["presentation", ["ppt", "pptx", "key"]],
  ["spreadsheet", ["xls", "xlsx", "numbers", "csv"]],
  ["pdf", ["pdf"]],
  ["ebook", ["mobi", "epub", "azw3"]],
  ["code", ["js", "jsx", "html", "css", "py", "rs", "cpp"]],
  ["archive", ["zip", "rar", "7z", "tar", "gz", "iso", "dmg"]],
];

export function file_kind(is_dir: unknown, ext: unknown): FileKind {
  if (is_dir) return "folder";
  if (typeof ext !== "string" || ext === "") return "generic";
  const lower = ext.toLowerCase();
  for (const [kind, list] of LISTS) if (list.includes(lower)) return kind;
  return "generic";
}
