// How long ago a recent file was saved, in the home page's words.

/** "刚刚", "N 分钟前", "N 小时前", "昨天", "N 天前", else the zh-CN short date. */
export function relativeTime(savedAt: number, now: number): string {
  const minutes = Math.floor((now - savedAt) / 60000);
  if (minutes < 1) return "刚刚";
  if (minutes < 60) return `${minutes} 分钟前`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} 小时前`;
  const days = Math.floor(hours / 24);
  if (days === 1) return "昨天";
  if (days < 7) return `${days} 天前`;
  return new Date(savedAt).toLocaleDateString("zh-CN");
}
