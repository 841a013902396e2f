import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { HeroUIProvider } from "@heroui/react";
import "./index.css";
import BridgeCheck from "./BridgeCheck";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <HeroUIProvider>
      <BridgeCheck />
    </HeroUIProvider>
  </StrictMode>,
);
