// The official Elasticsearch client (@elastic/elasticsearch 8) against the sandbox's index: it
// checks the product header and reads the versioned media type it asks for, so any call that
// throws, or answers in another form than Elasticsearch's, fails here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Client, errors } from '@elastic/elasticsearch';
import { startSandbox } from './sandbox.mjs';

const index = 'techdata-subs';
const basic = { username: 'elastic', password: 'sandbox-password' };
// An encoded API key as Elasticsearch hands it out: base64 of "id:api_key".
const apiKey = Buffer.from('VuaCfGcBCdbkQm-e5aOx:ui2lp2axTNmsyakw9tvNnw').toString('base64');

// A sandbox whose index refuses what Elasticsearch refuses, and a client of it.
async function connect(t, search = {}, auth = basic) {
  const sandbox = await startSandbox({ search: { enforceMapping: true, apiKey, ...search } });
  t.after(() => sandbox.stop());
  const client = new Client({ node: sandbox.url, auth });
  t.after(() => client.close());
  return { sandbox, client };
}

test('info gives an Elasticsearch 8 cluster', async (t) => {
  const { client } = await connect(t);
  const info = await client.info();
  assert.match(info.version.number, /^8\./);
  assert.equal(info.tagline, 'You Know, for Search');
});

test('a document indexed is found and read back, with basic auth and with an API key', async (t) => {
  for (const auth of [basic, { apiKey }]) {
    const { client } = await connect(t, {}, auth);
    const document = { vendorName: 'Microsoft', quantity: 8, unitPrice: 33.75, sku: 'CFQ7TTC0LFLX:0001' };
    const created = await client.index({ index, id: 'SUB-1', document });
    assert.equal(created.result, 'created');
    assert.equal(created._id, 'SUB-1');
    assert.equal((await client.index({ index, id: 'SUB-1', document })).result, 'updated');
    const got = await client.get({ index, id: 'SUB-1' });
    assert.equal(got.found, true);
    assert.equal(got._version, 2);
    assert.deepEqual(got._source, document);
    assert.equal(await client.exists({ index, id: 'SUB-1' }), true);
    assert.equal(await client.exists({ index, id: 'SUB-2' }), false);
    assert.equal(await client.indices.exists({ index }), true);
  }
});

test('bulk answers each item, an item fault among them', async (t) => {
  const { sandbox, client } = await connect(t, {
    itemFaults: [{ id: 'SUB-2', status: 429, type: 'es_rejected_execution_exception', reason: 'queue full' }],
  });
  const result = await client.bulk({
    operations: [
      { index: { _index: index, _id: 'SUB-1' } }, { vendorName: 'Microsoft', nceExpirationDate: '2025-06-30T00:00:00+0000' },
      { index: { _index: index, _id: 'SUB-2' } }, { vendorName: 'Adobe' },
      { index: { _index: index, _id: 'SUB-3' } }, { vendorName: 'Adobe', nceExpirationDate: '' },
      { create: { _index: index, _id: 'SUB-1' } }, { vendorName: 'again' },
    ],
  });
  assert.equal(result.errors, true);
  assert.equal(typeof result.took, 'number');
  assert.deepEqual(result.items.map((item) => Object.keys(item)[0]), ['index', 'index', 'index', 'create']);
  const [first, second, third, fourth] = result.items;
  assert.equal(first.index.status, 201);
  assert.equal(first.index.result, 'created');
  assert.equal(second.index.status, 429);
  assert.deepEqual(second.index.error, { type: 'es_rejected_execution_exception', reason: 'queue full' });
  assert.equal(third.index.status, 400);
  assert.equal(third.index.error.type, 'document_parsing_exception');
  assert.equal(third.index.error.caused_by.reason, 'cannot parse empty date');
  assert.equal(fourth.create.status, 409);
  assert.equal(fourth.create.error.type, 'version_conflict_engine_exception');
  // The client sent its versioned NDJSON type, and the sandbox took it.
  const sent = (await sandbox.requests()).find((request) => request.target === '/_bulk');
  const contentType = sent.headers.find(([name]) => name.toLowerCase() === 'content-type');
  assert.equal(contentType[1], 'application/vnd.elasticsearch+x-ndjson; compatible-with=8');
});

// An overloaded cluster refuses single items with 429 while it writes the others; the client's
// own bulk helper sends those again, only those, as seatrelay does (search.rejectedShare).
test("the client's bulk helper sends again the items refused with 429", async (t) => {
  const { sandbox, client } = await connect(t, { rejectedShare: 0.5 });
  const dropped = [];
  const stats = await client.helpers.bulk({
    datasource: ['SUB-1', 'SUB-2', 'SUB-3', 'SUB-4'].map((id) => ({ id, vendorName: 'Adobe' })),
    onDocument: (document) => ({ index: { _index: index, _id: document.id } }),
    onDrop: (item) => dropped.push(item),
    retries: 3,
    wait: 10,
  });
  assert.deepEqual(dropped, []);
  assert.equal(stats.successful, 4);
  assert.equal(stats.failed, 0);
  // Items 2 and 4 refused, then the 6th item met (SUB-4 again), then none.
  const bulks = (await sandbox.requests()).filter((request) => request.target === '/_bulk');
  const ids = bulks.map((request) => request.body.trim().split('\n')
    .filter((line, n) => n % 2 === 0).map((line) => JSON.parse(line).index._id));
  assert.deepEqual(ids, [['SUB-1', 'SUB-2', 'SUB-3', 'SUB-4'], ['SUB-2', 'SUB-4'], ['SUB-4']]);
  assert.equal((await (await fetch(`${sandbox.url}/_sandbox/documents`)).json()).length, 4);
});

test('an index template maps the fields before the first document', async (t) => {
  const { client } = await connect(t);
  const refused = await client.index({ index, id: 'SUB-1', document: { nceExpirationDate: '2025-06-30T00:00:00+0000' } })
    .then(() => client.index({ index, id: 'SUB-2', document: { nceExpirationDate: '' } }))
    .then(() => null, (error) => error);
  assert.ok(refused instanceof errors.ResponseError);
  assert.equal(refused.meta.statusCode, 400);
  assert.equal(refused.meta.body.error.type, 'document_parsing_exception');
  await client.indices.delete({ index });

  const template = {
    name: 'techdata-subs',
    index_patterns: [index],
    priority: 100,
    template: {
      mappings: {
        properties: {
          nceExpirationDate: { type: 'date', ignore_malformed: true },
          unitPrice: { type: 'double' },
          vendorName: { type: 'keyword' },
        },
      },
    },
  };
  assert.deepEqual(await client.indices.putIndexTemplate(template), { acknowledged: true });
  assert.deepEqual(await client.indices.putIndexTemplate(template), { acknowledged: true });
  const listed = await client.indices.getIndexTemplate({ name: 'techdata-subs' });
  assert.deepEqual(listed.index_templates[0].index_template.index_patterns, [index]);

  for (const [id, document] of [
    ['SUB-1', { vendorName: 'Adobe', nceExpirationDate: '', unitPrice: 20 }],
    ['SUB-2', { vendorName: 'Microsoft', nceExpirationDate: '2025-06-30T00:00:00+0000', unitPrice: 33.75 }],
  ]) {
    assert.equal((await client.index({ index, id, document })).result, 'created');
  }
  const mapping = await client.indices.getMapping({ index });
  assert.deepEqual(mapping[index].mappings.properties, {
    nceExpirationDate: { type: 'date', ignore_malformed: true },
    unitPrice: { type: 'double' },
    vendorName: { type: 'keyword' },
  });
});

test('hasPrivileges tells an account that may write from one that may not', async (t) => {
  const check = { index: [{ names: [index], privileges: ['index', 'create_index'] }] };
  const writer = await connect(t);
  assert.deepEqual(await writer.client.security.hasPrivileges(check), {
    username: 'elastic',
    has_all_requested: true,
    cluster: {},
    index: { [index]: { index: true, create_index: true } },
    application: {},
  });
  const reader = await connect(t, { privileges: ['read'] });
  const answer = await reader.client.security.hasPrivileges(check);
  assert.equal(answer.has_all_requested, false);
  assert.deepEqual(answer.index[index], { index: false, create_index: false });
  const refused = await reader.client.index({ index, id: 'SUB-1', document: {} }).catch((error) => error);
  assert.ok(refused instanceof errors.ResponseError);
  assert.equal(refused.meta.statusCode, 403);
  assert.equal(refused.meta.body.error.type, 'security_exception');
});

test('a scroll lists every id page by page, is cleared, and deletes answer per item', async (t) => {
  const { client } = await connect(t);
  for (let i = 1; i <= 5; ++i) {
    await client.index({ index, id: `SUB-${i}`, document: { vendorName: 'Microsoft' } });
  }
  const ids = [];
  let page = await client.search({ index, scroll: '1m', size: 2, _source: false, sort: ['_doc'] });
  assert.equal(page.hits.total.value, 5);
  while (page.hits.hits.length > 0) {
    for (const hit of page.hits.hits) {
      assert.equal(hit._source, undefined);
      ids.push(hit._id);
    }
    page = await client.scroll({ scroll_id: page._scroll_id, scroll: '1m' });
  }
  assert.deepEqual(ids.sort(), ['SUB-1', 'SUB-2', 'SUB-3', 'SUB-4', 'SUB-5']);
  const cleared = await client.clearScroll({ scroll_id: page._scroll_id });
  assert.deepEqual(cleared, { succeeded: true, num_freed: 1 });
  const gone = await client.scroll({ scroll_id: page._scroll_id, scroll: '1m' }).catch((error) => error);
  assert.ok(gone instanceof errors.ResponseError);
  assert.equal(gone.meta.statusCode, 404);
  assert.equal(gone.meta.body.error.type, 'search_context_missing_exception');

  const deleted = await client.bulk({
    operations: [{ delete: { _index: index, _id: 'SUB-1' } }, { delete: { _index: index, _id: 'SUB-9' } }],
  });
  assert.equal(deleted.items[0].delete.result, 'deleted');
  assert.equal(deleted.items[0].delete.status, 200);
  assert.equal(deleted.items[1].delete.result, 'not_found');
  assert.equal(deleted.items[1].delete.status, 404);
  assert.equal(await client.exists({ index, id: 'SUB-1' }), false);
});
