import MainLayout from "../../layout/MainLayout";

// Stands in until the Tools screen is built.
export default function ToolsPage() {
  return (
    <MainLayout>
      <div aria-label="ToolsPage" className="p-6" />
    </MainLayout>
  );
}
