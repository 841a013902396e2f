import MainLayout from "../../layout/MainLayout";

// Stands in until the View screen is built.
export default function ViewerPage() {
  return (
    <MainLayout>
      <div aria-label="ViewerPage" className="p-6" />
    </MainLayout>
  );
}
