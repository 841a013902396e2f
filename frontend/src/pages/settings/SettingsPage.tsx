import MainLayout from "../../layout/MainLayout";

// Stands in until the Settings screen is built.
export default function SettingsPage() {
  return (
    <MainLayout>
      <div aria-label="SettingsPage" className="p-6" />
    </MainLayout>
  );
}
