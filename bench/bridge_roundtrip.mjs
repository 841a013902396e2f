// Figures of the window shell beside a bare WebKitGTK window: start, first
// paint, idle CPU, bridge round trip, memory, and the interface bundle.
//   xvfb-run -a node bench/bridge_roundtrip.mjs      (START_RUNS=12, RUNS=3, TRIP_RUNS=5 by default)
import "./window_bench.mjs";
