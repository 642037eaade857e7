import { Table } from "@mantine/core";
import { seedWords } from "../../lib/seedPhrase";

const WORD_COLOUR = "light-dark(var(--mantine-color-violet-6), var(--mantine-color-violet-4))";

/** The words of a phrase, numbered from 1. */
export function SeedWordsTable({ phrase }: { phrase: string }) {
  return (
    <Table striped highlightOnHover withColumnBorders w="auto">
      <Table.Tbody>
        {seedWords(phrase).map((word, i) => (
          <Table.Tr key={i}>
            <Table.Td ta="right" ff="monospace" fz="sm" style={{ width: "3ch", boxSizing: "content-box" }}>
              {i + 1}.
            </Table.Td>
            <Table.Td ff="monospace" fz="sm" style={{ color: WORD_COLOUR }}>
              {word}
            </Table.Td>
          </Table.Tr>
        ))}
      </Table.Tbody>
    </Table>
  );
}
