import { Badge, Group, Text, Tooltip } from "@mantine/core";
import { IconAlertTriangle, IconCircleCheck } from "@tabler/icons-react";
import { memo, useEffect, useState } from "react";
import { getVersion } from "../shell/platform";
import { useRpcStatus } from "./useRpcStatus";

export function clusterColor(cluster: string): string {
  if (cluster === "mainnet-beta") return "red";
  if (cluster === "testnet") return "yellow";
  return "blue";
}

// It polls the node's status itself: an answer draws the bar again, not the frame around it.
export const StatusBar = memo(function StatusBar() {
  const rpcStatus = useRpcStatus(true);
  const [version, setVersion] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    getVersion().then(
      (v) => alive && setVersion(v),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);

  const cluster = rpcStatus?.cluster || "unknown";
  const url = rpcStatus?.url || "no RPC configured";

  return (
    <Group justify="space-between" px="md" h="100%" wrap="nowrap" gap="xs" component="footer">
      <Group gap="xs" wrap="nowrap" style={{ minWidth: 0 }}>
        <Text size="xs" c="dimmed">
          Cluster:
        </Text>
        <Badge size="xs" variant="light" color={clusterColor(cluster)}>
          {cluster}
        </Badge>
        <Text size="xs" c="dimmed" truncate>
          {url}
        </Text>
      </Group>
      <Group gap="xs" wrap="nowrap">
        {rpcStatus?.ok ? (
          <Group gap={4} wrap="nowrap">
            <IconCircleCheck size={14} aria-hidden="true" />
            <Text size="xs" c="dimmed">
              {rpcStatus.latency_ms === null ? "online" : `${rpcStatus.latency_ms} ms`}
            </Text>
          </Group>
        ) : (
          <Tooltip label={rpcStatus?.last_error || "RPC unreachable"} position="top" withArrow>
            <Group gap={4} wrap="nowrap">
              <IconAlertTriangle size={14} color="var(--mantine-color-red-5)" aria-hidden="true" />
              <Text size="xs" c="red.5">
                RPC offline
              </Text>
            </Group>
          </Tooltip>
        )}
        {version !== null && (
          <Text size="xs" c="dimmed">
            v{version}
          </Text>
        )}
      </Group>
    </Group>
  );
});
