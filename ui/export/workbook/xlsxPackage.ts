// The xlsx package around the worksheets: content types, relationships, the
// workbook part and a style sheet with the default cell format and a wrapping
// one, zipped with fflate as the sheets' bytes are written.
import { strToU8, Zip, ZipDeflate } from "fflate";
import { XmlBytes } from "./xmlBytes";
import { XML_HEAD, xmlText } from "./xlsxSheet";

const MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const DOC_RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const PKG_RELS = "http://schemas.openxmlformats.org/package/2006/relationships";
const SHEET_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
// Fast deflate: the sheets' markup packs well at any level, and the level's
// time is the workbook's.
const LEVEL = 1;

const STYLES =
  `${XML_HEAD}<styleSheet xmlns="${MAIN}">` +
  '<fonts count="1"><font><sz val="12"/><name val="Calibri"/><family val="2"/></font></fonts>' +
  '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>' +
  '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>' +
  '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>' +
  '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>' +
  '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment wrapText="1" vertical="top"/></xf></cellXfs>' +
  '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>' +
  "</styleSheet>";

interface PackageSheet {
  name: string;
  /** Writes the sheet's XML. */
  write: (out: XmlBytes) => void;
}

function parts(sheets: readonly PackageSheet[]): [string, string][] {
  const n = sheets.length;
  const types =
    `${XML_HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">` +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
    '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>' +
    sheets.map((_, i) => `<Override PartName="/xl/worksheets/sheet${i + 1}.xml" ContentType="${SHEET_TYPE}"/>`).join("") +
    "</Types>";
  const rootRels = `${XML_HEAD}<Relationships xmlns="${PKG_RELS}"><Relationship Id="rId1" Type="${DOC_RELS}/officeDocument" Target="xl/workbook.xml"/></Relationships>`;
  const workbook =
    `${XML_HEAD}<workbook xmlns="${MAIN}" xmlns:r="${DOC_RELS}"><sheets>` +
    sheets.map((s, i) => `<sheet name="${xmlText(s.name).replace(/"/g, "&quot;")}" sheetId="${i + 1}" r:id="rId${i + 1}"/>`).join("") +
    "</sheets><definedNames>" +
    // each sheet's header row printed at the top of every page
    sheets
      .map((s, i) => `<definedName name="_xlnm.Print_Titles" localSheetId="${i}">${xmlText(`'${s.name.replace(/'/g, "''")}'!$1:$1`)}</definedName>`)
      .join("") +
    "</definedNames></workbook>";
  const workbookRels =
    `${XML_HEAD}<Relationships xmlns="${PKG_RELS}">` +
    sheets.map((_, i) => `<Relationship Id="rId${i + 1}" Type="${DOC_RELS}/worksheet" Target="worksheets/sheet${i + 1}.xml"/>`).join("") +
    `<Relationship Id="rId${n + 1}" Type="${DOC_RELS}/styles" Target="styles.xml"/></Relationships>`;
  return [
    ["[Content_Types].xml", types],
    ["_rels/.rels", rootRels],
    ["xl/workbook.xml", workbook],
    ["xl/_rels/workbook.xml.rels", workbookRels],
    ["xl/styles.xml", STYLES],
  ];
}

/**
 * A package whose sheets are written one after another as their rows come in
 * (each may be written in a later task than the one before): the package's own
 * parts first, for the sheets named in their order, then each sheet, then the end.
 */
export class XlsxWriter {
  private readonly out: Uint8Array[] = [];
  private failure: Error | null = null;
  private readonly zip: Zip;
  private written = 0;

  constructor(private readonly names: readonly string[]) {
    this.zip = new Zip((error, data) => {
      if (error) this.failure ??= error;
      else this.out.push(data);
    });
    const sheets = names.map((name) => ({ name, write: () => undefined }));
    for (const [name, text] of parts(sheets)) this.entry(name).push(strToU8(text), true);
  }

  private entry(name: string): ZipDeflate {
    const file = new ZipDeflate(name, { level: LEVEL });
    this.zip.add(file);
    return file;
  }

  /** Writes the next sheet of the package. */
  sheet(write: (out: XmlBytes) => void): void {
    if (this.written >= this.names.length) throw new Error("xlsx: more sheets than named");
    const file = this.entry(`xl/worksheets/sheet${++this.written}.xml`);
    const bytes = new XmlBytes((chunk) => file.push(chunk));
    write(bytes);
    bytes.flush();
    file.push(new Uint8Array(0), true);
  }

  /** The zipped package, once every named sheet is written. */
  finish(): Uint8Array {
    if (this.written !== this.names.length) throw new Error("xlsx: a named sheet is not written");
    this.zip.end();
    if (this.failure) throw this.failure;
    let size = 0;
    for (const chunk of this.out) size += chunk.length;
    const whole = new Uint8Array(size);
    let at = 0;
    for (const chunk of this.out) {
      whole.set(chunk, at);
      at += chunk.length;
    }
    return whole;
  }
}
