// Words and numbers shared by the report model and the Word writer.

/** The most rows of any list of sets or sequences in the report. */
export const LIST_LIMIT = 20;

const DIGITS = ["零", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十"];

/** Chinese numerals for 0 to 99 (chapter numbers); any other number in digits. */
export function chineseNumeral(n: number): string {
  if (!Number.isInteger(n) || n < 0 || n >= 100) return String(n);
  if (n <= 10) return DIGITS[n];
  const tens = Math.floor(n / 10);
  const units = n % 10;
  return (tens === 1 ? "" : DIGITS[tens]) + "十" + (units === 0 ? "" : DIGITS[units]);
}

export const DYNAMIC_IMPORTANCE_NOTICE =
  "本事故树含动态门（优先与门、顺序门、备件门、功能相关门等），其重要度需在时序与冗余语义下定义，" +
  "静态的结构重要度、概率重要度（Birnbaum）与临界重要度（Fussell-Vesely）不再适用，故本次不进行重要度分析。";

export function dynamicImportanceNotice(): string {
  return DYNAMIC_IMPORTANCE_NOTICE;
}

/** Cold, warm or hot standby by the dormancy factor. */
export function spareModeLabel(alpha: number): string {
  if (alpha <= 0) return "冷备";
  if (alpha >= 1) return "热备";
  return "温备";
}

/** The F(t) figure's caption after its number. */
export const CURVE_CAPTION_NAME = "顶事件不可靠度曲线 F(t)";
