import MainLayout from "../../layout/MainLayout";

// Stands in until the Tasks screen is built.
export default function TasksPage() {
  return (
    <MainLayout>
      <div aria-label="TasksPage" className="p-6" />
    </MainLayout>
  );
}
