import { Toaster } from "react-hot-toast";

// Durations not given by a caller stay the library's: 4000 ms, 2000 ms for success.
export default function AppToaster() {
  return (
    <Toaster
      position="top-center"
      gutter={18}
      containerClassName="select-text"
      containerStyle={{
        top: 1,
        // Centred over the main area: a toast never covers the navigation
        // (LeftNavigation keeps the variable at its right edge).
        left: "calc(var(--navigation-edge, 0px) + 16px)",
        opacity: 0.9,
        filter: "drop-shadow(0 0 0.75rem rgba(255, 255, 255, 0.3))",
      }}
      toastOptions={{
        className: "select-text",
        style: {
          border: "none",
          padding: "16px",
          borderRadius: "24px",
          color: "var(--clr-txt-1st)",
          background: "#000",
          width: "fit-content",
          maxWidth: "100%",
          overflowWrap: "anywhere",
          whiteSpace: "normal",
          overflow: "hidden",
        },
        success: { style: { background: "green" } },
        error: { style: { background: "red" } },
      }}
    />
  );
}
