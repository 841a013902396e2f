// The folder count view; a module of its own, shared by the View and Tasks screens.
import { Table, TableBody, TableCell, TableColumn, TableHeader, TableRow } from "@heroui/react";
import { count_tables, Column, Row } from "./count_tables";

interface Props {
  T: (key: string) => string;
  counts: unknown;
}

function CountTable({ label, columns, rows }: { label: string; columns: Column[]; rows: Row[] }) {
  return (
    <Table aria-label={label} className="select-text" removeWrapper={false}>
      <TableHeader columns={columns}>{(column) => <TableColumn key={column.key}>{column.label}</TableColumn>}</TableHeader>
      <TableBody items={rows}>
        {(row) => <TableRow key={`${label}:${row.key}`}>{(column) => <TableCell>{row[String(column)] ?? ""}</TableCell>}</TableRow>}
      </TableBody>
    </Table>
  );
}

export default function CountFilesView({ T, counts }: Props) {
  const tables = count_tables(counts, T);
  return (
    <div className="flex flex-col w-full gap-[1.5rem]">
      <CountTable label="Count Files - Total" {...tables.total} />
      <CountTable label="Count Files - Paths" {...tables.paths} />
      <CountTable label="Count Files File Types" {...tables.types} />
    </div>
  );
}
