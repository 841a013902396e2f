import { CircularProgress } from "@heroui/react";

type Color = "default" | "primary" | "secondary" | "success" | "warning" | "danger";

export default function LoadingSpinner({ color }: { color?: Color }) {
  return (
    <div className="flex flex-row w-full justify-center items-center p-4">
      <CircularProgress aria-label="Loading" color={color ?? "primary"} />
    </div>
  );
}
