// The header row shared by both report pages: title with its status lines on the left,
// the page's own control on the right.
import { Container, Group, Stack, Text, Title } from "@mantine/core";
import type { ReactNode } from "react";
import { PAGE_AREA_HEIGHT } from "../../components/PageLayout/PageLayout";

export function ReportHeader({ title, status, error, aside }: { title: string; status: string; error?: string | null; aside?: ReactNode }) {
  return (
    <Group justify="space-between" align="flex-start" mb="sm" wrap="nowrap">
      <Stack gap={0}>
        <Title order={3}>{title}</Title>
        <Text size="sm" c="dimmed">
          {status}
        </Text>
        {error ? (
          <Text size="sm" c="red" mt={4} role="alert">
            {error}
          </Text>
        ) : null}
      </Stack>
      {aside}
    </Group>
  );
}

/**
 * The frame of a report page, as high as the page's part of the window: the header above a part
 * that takes the rest of the height.
 */
export function ReportFrame({ header, children }: { header: ReactNode; children: ReactNode }) {
  return (
    <Container size="xl" py="md" h={PAGE_AREA_HEIGHT} style={{ display: "flex", flexDirection: "column" }}>
      {header}
      <div style={{ flex: 1, minHeight: 0 }}>{children}</div>
    </Container>
  );
}
