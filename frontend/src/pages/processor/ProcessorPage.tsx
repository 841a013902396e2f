import MainLayout from "../../layout/MainLayout";

// Stands in until the Process screen is built.
export default function ProcessorPage() {
  return (
    <MainLayout>
      <div aria-label="ProcessorPage" className="p-6" />
    </MainLayout>
  );
}
