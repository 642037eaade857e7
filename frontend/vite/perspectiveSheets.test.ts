import { readFileSync } from "node:fs";
import { withoutOpeningIncludes } from "./perspectiveSheets.ts";

const themes = readFileSync(`${import.meta.dirname}/../node_modules/@finos/perspective-viewer/dist/css/themes.css`, "utf8");

describe("the analytics viewer's style sheets", () => {
  it("lose the @include statements the published themes open with, and nothing else", () => {
    expect(themes.startsWith("@include ")).toBe(true);
    const css = withoutOpeningIncludes(themes);
    expect(css).not.toContain("@include");
    expect(themes.endsWith(css)).toBe(true);
    expect(css.startsWith("perspective-viewer")).toBe(true);
  });

  it.each([
    ["one statement and blanks", "\n@include a--fonts ;\n  x{color:red}", "\n  x{color:red}"],
    ["a statement after a rule stays", "x{color:red}@include a;", "x{color:red}@include a;"],
    ["a statement inside a rule stays", "x{@include a;color:red}", "x{@include a;color:red}"],
    ["a sheet without any", "x{color:red}", "x{color:red}"],
  ])("%s", (_, sheet, expected) => {
    expect(withoutOpeningIncludes(sheet)).toBe(expected);
  });
});
