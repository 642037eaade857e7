// The frame of a list page: a centred loader until the first answer, then a header row (heading
// left, main action right) over a responsive grid of cards (one per row on narrow windows, two
// from "sm", three from "md", four from "lg").
//
//   if (boxes === null) return <PageLoader />;
//   <PageHeader title={t("title")} action={<Button onClick={create}>{t("actions.create")}</Button>} />
//   <CardGrid>{boxes.map((b) => <BoxCard key={b.id} box={b} />)}</CardGrid>
import { Center, Group, Loader, SimpleGrid, Title } from "@mantine/core";
import type { ReactNode } from "react";

/**
 * The height of the part of the window a page is drawn in: the window less the frame's header,
 * status bar and the padding around the page. A page that fills the window (a table, a graph)
 * takes this height; a share of the whole window's height would run under the status bar and
 * make the window scroll.
 */
export const PAGE_AREA_HEIGHT =
  "calc(100dvh - var(--app-shell-header-offset, 0rem) - var(--app-shell-footer-offset, 0rem) - 2 * var(--app-shell-padding, 0rem))";

export function PageLoader() {
  return (
    <Center h="50vh">
      <Loader />
    </Center>
  );
}

export function PageHeader({ title, action, order = 2 }: { title: ReactNode; action?: ReactNode; order?: 1 | 2 }) {
  return (
    <Group justify="space-between" mb="md" wrap="nowrap">
      <Title order={order} size={order === 1 ? "h4" : "h3"} fw={600}>
        {title}
      </Title>
      {action}
    </Group>
  );
}

export function CardGrid({ children }: { children: ReactNode }) {
  return (
    <SimpleGrid cols={{ base: 1, sm: 2, md: 3, lg: 4 }} spacing="md" verticalSpacing="md">
      {children}
    </SimpleGrid>
  );
}
