// The library's own module, under the name motion_features.ts imports it by.
declare module "bw-heroui-dom-animation" {
  import type { FeatureBundle } from "framer-motion";
  const features: FeatureBundle;
  export default features;
}
