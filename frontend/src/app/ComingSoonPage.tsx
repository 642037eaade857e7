import { Badge, Card, Container, Stack, Text } from "@mantine/core";

export function HomePage() {
  return null;
}

export function ComingSoonPage() {
  return (
    <Container size="sm" py="xl" style={{ minHeight: "85vh", display: "flex", alignItems: "center", justifyContent: "center" }}>
      <Card
        withBorder
        radius="md"
        padding="xl"
        w="100%"
        maw={560}
        style={{ background: "light-dark(rgba(237, 235, 250, 0.3), var(--mantine-color-dark-6))" }}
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
