// Small helpers the window benchmarks share.
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Wall-clock milliseconds with the precision of Node's monotonic clock.
export const now = () => performance.timeOrigin + performance.now();
export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
