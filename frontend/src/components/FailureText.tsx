import toast from "react-hot-toast";
import { failure_words, GENERAL_FAILURE } from "../core/failure_words";
import { translate } from "../core/i18n";

// A failure in the interface's words, with the technical text below it,
// smaller. `lead` (already translated) is a sentence that names what failed;
// the general sentence is left out after it, as it would only repeat it.
export function failure_sentence(error: unknown, lead?: string): string {
  const { key } = failure_words(error);
  if (!lead) return translate(key);
  return key === GENERAL_FAILURE ? lead : `${lead} ${translate(key)}`;
}

export default function FailureText({ error, lead }: { error: unknown; lead?: string }) {
  const { detail } = failure_words(error);
  return (
    <span aria-label="Failure" className="inline-flex flex-col gap-0.5 select-text">
      <span>{failure_sentence(error, lead?.trim())}</span>
      {detail && <span className="text-tiny opacity-80 [overflow-wrap:anywhere]">{detail}</span>}
    </span>
  );
}

// For a row that already shows it failed: a known failure as its sentence over
// the technical text, within two lines, so a narrow column keeps the sentence
// and drops the text first (both are the title); any other text as it is,
// since a script's own message is already written for the person.
// The lines FailureLines draws for `text` at least.
export function failure_lines(text: string): number {
  return text && failure_words(text).key !== GENERAL_FAILURE ? 2 : 0;
}

export function FailureLines({ text, className = "" }: { text: string; className?: string }) {
  const { key, detail } = failure_words(text);
  if (key === GENERAL_FAILURE) {
    return (
      <span title={text} className={`line-clamp-2 min-w-0 [overflow-wrap:anywhere] ${className}`}>
        {text}
      </span>
    );
  }
  const sentence = translate(key);
  return (
    <span
      aria-label="Failure"
      title={`${sentence}\n${detail}`}
      className={`line-clamp-2 min-w-0 leading-snug [overflow-wrap:anywhere] ${className}`}
    >
      <span>{sentence}</span>
      <br />
      <span className="text-tiny opacity-80">{detail}</span>
    </span>
  );
}

export function failure_toast(error: unknown, { lead, duration = 4000 }: { lead?: string; duration?: number } = {}) {
  return toast.error(<FailureText error={error} lead={lead} />, { duration });
}
