import { memo, useCallback, useEffect, useState } from "react";
import { useStore } from "zustand";
import { useTranslation } from "react-i18next";
import { FluidBackground } from "../../fluid/FluidBackground";
import { errorText } from "../../lib/errors";
import { openFileDialog } from "../../shell/platform";
import { TitlePill } from "../../components/TitlePill/TitlePill";
import { CreateDatabaseForm } from "./CreateDatabaseForm";
import { loginStore, readDbPath, writeDbPath } from "./dbPath";
import { LoginForm } from "./LoginForm";
import { loginNotice } from "./LoginParts";
import classes from "./LoginPage.module.css";

const OPEN_FILTERS = [{ name: "SQLite", extensions: ["db", "sqlite", "sqlite3"] }];
const BACKGROUND_COLORS = ["#5227FF", "#FF9FFC", "#B19EEF"];

// The decoration never re-renders while the key is typed: it is a component of its own, which
// React leaves alone while its properties stay the same.
const LoginDecoration = memo(function LoginDecoration() {
  return (
    <>
      <div className={classes.pill}>
        <TitlePill />
      </div>
      <div className={classes.background}>
        <FluidBackground
          colors={BACKGROUND_COLORS}
          mouseForce={20}
          cursorSize={100}
          isViscous={false}
          viscous={30}
          iterationsViscous={32}
          iterationsPoisson={32}
          resolution={0.5}
          isBounce={false}
          autoDemo
          autoSpeed={0.5}
          autoIntensity={2.2}
          takeoverDuration={0.25}
          autoResumeDelay={3000}
          autoRampDuration={0.6}
        />
      </div>
    </>
  );
});

/** The page before a session: the database choice, then the login form or the create form. */
export function LoginPage() {
  const { t } = useTranslation("lp");
  const { dbPath, setDbPath, createMode, setCreateMode } = useStore(loginStore);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let alive = true;
    readDbPath()
      .then((path) => {
        if (!alive) return;
        setDbPath(path);
        if (path) setCreateMode(false);
      })
      .catch(() => {
        // an unreadable store leaves the chosen path as it was
      })
      .finally(() => {
        if (alive) setLoading(false);
      });
    return () => {
      alive = false;
    };
  }, [setDbPath, setCreateMode]);

  const pickDb = useCallback(async () => {
    setCreateMode(false);
    try {
      const path = await openFileDialog(OPEN_FILTERS);
      if (!path) return;
      await writeDbPath(path);
      setDbPath(path);
      loginNotice("violet", t("db.connected"));
    } catch (e) {
      loginNotice("red", `${t("notifications.pickDbError")}: ${errorText(e)}`);
    }
  }, [setCreateMode, setDbPath, t]);
  const onPick = useCallback(() => void pickDb(), [pickDb]);
  const enterCreate = useCallback(() => setCreateMode(true), [setCreateMode]);
  const leaveCreate = useCallback(() => setCreateMode(false), [setCreateMode]);
  const created = useCallback(
    (path: string) => {
      setDbPath(path);
      setCreateMode(false);
    },
    [setDbPath, setCreateMode],
  );

  return (
    <div className={classes.page}>
      <LoginDecoration />
      {createMode ? (
        <CreateDatabaseForm dbPath={dbPath} loading={loading} onCancel={leaveCreate} onCreated={created} />
      ) : (
        <LoginForm dbPath={dbPath} loading={loading} onPick={onPick} onCreate={enterCreate} />
      )}
    </div>
  );
}
