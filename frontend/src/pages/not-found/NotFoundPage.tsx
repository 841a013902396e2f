import MainLayout from "../../layout/MainLayout";

export default function NotFoundPage() {
  return (
    <MainLayout>
      <div className="p-6">404</div>
    </MainLayout>
  );
}
