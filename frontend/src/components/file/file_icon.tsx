import type { ReactElement } from "react";
import type { IconBaseProps, IconType } from "react-icons";
import {
  BsBook,
  BsFileEarmark,
  BsFileEarmarkCode,
  BsFileEarmarkFont,
  BsFileEarmarkImage,
  BsFileEarmarkMusic,
  BsFileEarmarkPdf,
  BsFileEarmarkPlay,
  BsFileEarmarkPpt,
  BsFileEarmarkRichtext,
  BsFileEarmarkRuled,
  BsFileEarmarkSpreadsheet,
  BsFileEarmarkText,
  BsFileEarmarkWord,
  BsFileEarmarkZip,
  BsFolder,
} from "react-icons/bs";
import { file_kind, FileKind } from "./file_kind";

const ICONS: Record<FileKind, IconType> = {
  folder: BsFolder,
  image: BsFileEarmarkImage,
  font: BsFileEarmarkFont,
  video: BsFileEarmarkPlay,
  audio: BsFileEarmarkMusic,
  text: BsFileEarmarkText,
  rich_text: BsFileEarmarkRichtext,
  structured: BsFileEarmarkRuled,
  word: BsFileEarmarkWord,
  presentation: BsFileEarmarkPpt,
  spreadsheet: BsFileEarmarkSpreadsheet,
  pdf: BsFileEarmarkPdf,
  ebook: BsBook,
  code: BsFileEarmarkCode,
  archive: BsFileEarmarkZip,
  generic: BsFileEarmark,
};

// Line icons in the current text colour; callers dim them.
export function file_icon(is_dir: unknown, ext: unknown, props: IconBaseProps = {}): ReactElement {
  const kind = file_kind(is_dir, ext);
  const Icon = ICONS[kind];
  return <Icon data-kind={kind} {...props} />;
}
