import { Badge, Card, Container, Stack, Text } from "@mantine/core";
import { CARD_BACKGROUND } from "../../components/EntityCard/EntityCard";
import { PAGE_AREA_HEIGHT } from "../../components/PageLayout/PageLayout";

/** The page of a module not built yet; its texts are English in every language. */
export function ComingSoonPage() {
  return (
    <Container size="sm" py="xl" style={{ minHeight: PAGE_AREA_HEIGHT, display: "flex", alignItems: "center", justifyContent: "center" }}>
      <Card
        withBorder
        radius="md"
        padding="xl"
        w="100%"
        maw={560}
        style={{ background: CARD_BACKGROUND }}
      >
        <Stack align="center" gap="sm">
          <Badge variant="light" color="violet">
            Coming soon
          </Badge>
          <Text c="dimmed" ta="center">
            This module is still under development and will be included in one of the next releases.
          </Text>
        </Stack>
      </Card>
    </Container>
  );
}
