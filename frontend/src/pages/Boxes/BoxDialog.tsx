import { Button, Group, Stack, Textarea, TextInput } from "@mantine/core";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { EntityDrawer } from "../../components/EntityDrawer/EntityDrawer";
import { useOpeningFocus } from "../../components/EntityDrawer/openingFocus";
import { useAction } from "../../lib/action";
import type { Box } from "../../shell/commands";

export type BoxDialogMode = "new" | "edit";

export interface BoxValues {
  title: string;
  description: string;
}

export interface BoxDialogProps {
  opened: boolean;
  mode: BoxDialogMode;
  box: Box | null;
  /** Changes at every opening, so each one starts from the box's stored texts. */
  openKey: string;
  onClose: () => void;
  onSave: (values: BoxValues) => void;
  /** Reports its own failures; the dialog only waits for it. */
  onDelete: () => Promise<void>;
}

/** Creates a box, or renames and deletes one; texts go to the page exactly as typed. */
export function BoxDialog({ opened, mode, box, openKey, onClose, onSave, onDelete }: BoxDialogProps) {
  const { t } = useTranslation("bd");
  return (
    <EntityDrawer kind="form" opened={opened} onClose={onClose} entityKey={openKey} title={mode === "edit" ? t("title.edit") : t("title.create")}>
      <BoxForm mode={mode} box={box} onSave={onSave} onDelete={onDelete} />
    </EntityDrawer>
  );
}

function BoxForm({ mode, box, onSave, onDelete }: Pick<BoxDialogProps, "mode" | "box" | "onSave" | "onDelete">) {
  const { t } = useTranslation("bd");
  const [title, setTitle] = useState(box?.title ?? "");
  const [description, setDescription] = useState(box?.description ?? "");
  const deletion = useAction();
  const titleRef = useOpeningFocus<HTMLInputElement>();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!deletion.running) onSave({ title, description });
  };

  return (
    <form onSubmit={submit}>
      <Stack>
        <TextInput ref={titleRef} data-autofocus label={t("fields.title")} value={title} onChange={(e) => setTitle(e.currentTarget.value)} />
        <Textarea
          autosize
          minRows={8}
          label={t("fields.description")}
          value={description}
          onChange={(e) => setDescription(e.currentTarget.value)}
        />
        <Group grow>
          {mode === "edit" && (
            <Button color="red" variant="light" loading={deletion.running} onClick={() => void deletion.run(onDelete)}>
              {t("actions.delete")}
            </Button>
          )}
          <Button type="submit" disabled={deletion.running}>
            {mode === "edit" ? t("actions.save") : t("actions.create")}
          </Button>
        </Group>
      </Stack>
    </form>
  );
}
