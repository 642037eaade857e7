import "./lib/startMark";
import "@fontsource/ibm-plex-sans/400.css";
import "@mantine/core/styles.css";
import "@mantine/notifications/styles.css";
import "@mantine/nprogress/styles.css";
import "./global.css";
import { startPage } from "./app/startPage";

void startPage();
