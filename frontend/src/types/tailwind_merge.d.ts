// The library's own module, under the name class_merge.ts imports it by.
declare module "bw-tailwind-merge" {
  export * from "tailwind-merge";
}
